// MyOutputSettingView, continued: the naming scheme. Its position and details as stored,
// the custom text and first number as typed, and the example line that follows them.
#include "views/dialogs/MyOutputSettingView.h"

#include "config/MyConfig.h"
#include "config/NamingCode.h"
#include "views/dialogs/OutputNamingExample.h"

#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>

namespace {

// Settings keep these words whatever language the boxes show.
const QStringList kPrefixDetails = {QStringLiteral("None"), QStringLiteral("File name"), QStringLiteral("Custom text"),
                                    QStringLiteral("Counter"), QStringLiteral("Timestamp")};
// The same words sit on other rows here than in kPrefixDetails: Counter is row 2 here and row 3
// there. Each list must keep the order of the items in its box, since boxes and lists are matched
// by row.
const QStringList kBaseDetails = {QStringLiteral("None"), QStringLiteral("File name"), QStringLiteral("Counter")};
const QStringList kLetterDetails = {QStringLiteral("Leave as it is"), QStringLiteral("Upper case"),
                                    QStringLiteral("Lower case")};
// DateBox's row indexes both lists. SltDateNaming checks it against kDateTypes alone and then
// reads kDateFormats, so the two must agree in length and order.
const QStringList& kDateTypes = namingDateTypes();
const QStringList& kDateFormats = namingDatePatterns();

// A custom text goes into file names: no separators, no parent steps, no control characters.
bool isSafeNamePart(const QString& text)
{
    // Two dots are refused anywhere, so v1..2 fails while v1.2 passes. An empty text passes; the
    // slots test for that themselves.
    if (text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\')) || text.contains(QLatin1String("..")))
        return false;
    // Other_Format covers invisible characters such as text direction marks, which can make a name
    // read differently from what it is.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    return true;
}

}  // namespace

void MyOutputSettingView::loadNaming()
{
    NameWidget->hide();
    // Digits only, so no sign can be typed. With the length limit below the largest entry is
    // 999999999, under the int limit of 2147483647. CounterEdit owns the validator as its parent.
    CounterEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]+$")),
                                                              CounterEdit));
    CounterEdit->setMaxLength(9);   // longer numbers do not fit an int and would be read as 0
    // The boxes must hold the stored rows before applyNamingType runs, because it writes the
    // current row back as the detail. With Prefix and Counter stored, a box still on row 0 would
    // replace Counter by None.
    loadNamingDetails();
    const QString type = settings().namingType();
    QPushButton* button = type == QLatin1String("Prefix")   ? PrefixButton
                          : type == QLatin1String("Base")    ? BaseBtn
                          : type == QLatin1String("Suffix")  ? SuffixButton
                          : type == QLatin1String("Letters") ? LettersButton
                                                             : nullptr;
    if (!button)
        return;
    // setChecked does not emit clicked, so the position is applied explicitly.
    button->setChecked(true);
    applyNamingType(type);
}

// One stored detail serves all positions, so it is looked up in each list: Counter sets NamingBox
// to 3 and BaseNameBox to 2, Custom text moves NamingBox alone. A box whose list lacks the word
// keeps its row.
void MyOutputSettingView::loadNamingDetails()
{
    const QString detail = settings().detailedType();
    if (kPrefixDetails.contains(detail))
        NamingBox->setCurrentIndex(kPrefixDetails.indexOf(detail));
    if (kBaseDetails.contains(detail))
        BaseNameBox->setCurrentIndex(kBaseDetails.indexOf(detail));
    if (kLetterDetails.contains(detail))
        LettersBox->setCurrentIndex(kLetterDetails.indexOf(detail));
    const int date = kDateTypes.indexOf(settings().dateType());
    if (date >= 0)
        DateBox->setCurrentIndex(date);
}

QString MyOutputSettingView::example() const
{
    return tr("Example");
}

QString MyOutputSettingView::fileName() const
{
    return tr("FileName");
}

// Takes the row from the box of the given position and stores its word as the detail. Changing
// position therefore replaces the detail too: going from Prefix with Counter to Letters on row 0
// stores "Leave as it is", and going back stores Counter again because NamingBox kept row 3.
void MyOutputSettingView::applyNamingType(const QString& position)
{
    const bool prefix = position == QLatin1String("Prefix");
    const bool suffix = position == QLatin1String("Suffix");
    const bool base = position == QLatin1String("Base");
    const bool letters = position == QLatin1String("Letters");
    if (!prefix && !suffix && !base && !letters)
        return;
    auto around = [&](const QString& part) { return namingExampleText(position, example(), fileName(), part); };

    if (letters) {
        NameCmboWidget->setCurrentIndex(2);
        NameWidget->hide();
        const int i = LettersBox->currentIndex();
        static const char* const samples[] = {"FileName", "FILENAME", "filename"};
        // An empty box has row -1; returning here keeps the stored detail and the array accesses
        // in range.
        if (i < 0 || i > 2)
            return;
        showExample(QString::fromLatin1(samples[i]));
        settings().setDetailedType(kLetterDetails[i], true);
        return;
    }
    if (base) {
        NameCmboWidget->setCurrentIndex(1);
        const int i = BaseNameBox->currentIndex();
        if (i < 0 || i > 2)
            return;
        if (i == 2) {
            CounterEdit->setText(QString::number(settings().counter()));
            NameWidget->setCurrentIndex(0);
            NameWidget->show();
            showExample(namingExampleText(position, example(), fileName(), CounterEdit->text()));
        } else {
            NameWidget->hide();
            showExample(tr("Example: FileName"));
        }
        settings().setDetailedType(kBaseDetails[i], true);
        return;
    }

    // Prefix and suffix share this box and its pages; the position passed on by the lambda tells
    // their examples apart.
    NameCmboWidget->setCurrentIndex(0);
    const int i = NamingBox->currentIndex();
    switch (i) {
    case 0:
        NameWidget->hide();
        showExample(tr("Example: FileName"));
        break;
    case 1:
        NameWidget->hide();
        showExample(tr("Example: FileName_FileName"));
        break;
    case 2:
        CustomEdit->setText(settings().customText());
        NameWidget->setCurrentIndex(1);
        NameWidget->show();
        showExample(around(settings().customText()));
        break;
    case 3:
        // The stored first number, not 0: the example shows what the export will use.
        CounterEdit->setText(QString::number(settings().counter()));
        NameWidget->setCurrentIndex(0);
        NameWidget->show();
        showExample(around(CounterEdit->text()));
        break;
    case 4: {
        NameWidget->setCurrentIndex(2);
        NameWidget->show();
        // Without a usable date row the example stays as it was, but Timestamp is still stored
        // below.
        const int d = DateBox->currentIndex();
        if (d >= 0 && d < kDateFormats.size())
            showExample(around(QDateTime::currentDateTime().toString(kDateFormats[d])));
        break;
    }
    // Stops -1 and rows past 4, so kPrefixDetails[i] stays in range.
    default:
        return;
    }
    settings().setDetailedType(kPrefixDetails[i], true);
}

int MyOutputSettingView::namingMode() const
{
    return namingCode(settings().namingType(), settings().detailedType(), settings().dateType());
}

void MyOutputSettingView::SltNameButtons(QAbstractButton* button)
{
    if (button == PrefixButton) {
        settings().setNamingType(QStringLiteral("Prefix"), true);
    } else if (button == BaseBtn) {
        settings().setNamingType(QStringLiteral("Base"), true);
    } else if (button == SuffixButton) {
        settings().setNamingType(QStringLiteral("Suffix"), true);
    } else if (button == LettersButton) {
        NameWidget->hide();
        settings().setNamingType(QStringLiteral("Letters"), true);
    }
    // Must follow the setters, as it reads the position back from the settings.
    applyNamingType(settings().namingType());
}

void MyOutputSettingView::SltNamingBox(int)
{
    applyNamingType(settings().namingType());
}

void MyOutputSettingView::writeExample(const QString& part)
{
    const QString text = namingExampleText(settings().namingType(), example(), fileName(), part);
    if (!text.isEmpty())
        showExample(text);
}

void MyOutputSettingView::SltCustomTextEdit()
{
    CustomEdit->clearFocus();
    const QString text = CustomEdit->text();
    // Only an accepted text is stored; empty or refused input puts the stored one back. The
    // closing example reads the settings and so fits all three cases.
    if (text.isEmpty()) {
        CustomEdit->setText(settings().customText());
    } else if (!isSafeNamePart(text)) {
        WarningLabel->setText(customTextWarning());
        CustomEdit->setText(settings().customText());
    } else {
        WarningLabel->clear();
        settings().setCustomText(text, true);
    }
    writeExample(settings().customText());
}

QString MyOutputSettingView::customTextWarning() const
{
    return tr("The custom text cannot contain \\, /, .. or control characters.");
}

void MyOutputSettingView::SltCustomTextChanged(const QString& text)
{
    // A separator never gets into the text, wherever it is typed or pasted.
    QString clean = text;
    // Only separators are cut: a/b becomes ab. Two dots stay in the box while typing and are
    // refused below and again in SltCustomTextEdit.
    clean.remove(QLatin1Char('/'));
    clean.remove(QLatin1Char('\\'));
    if (clean != text)
        CustomEdit->setText(clean);
    // The example follows the typing; a text that cannot be a name keeps the stored one.
    if (clean != text || !isSafeNamePart(clean)) {
        // Set after setText: should that call run this slot again, the inner run sees clean text
        // and clears the warning, and this line restores it.
        WarningLabel->setText(customTextWarning());
    } else {
        // The label may hold another message, so only this slot's own warning is cleared.
        if (WarningLabel->text() == customTextWarning())
            WarningLabel->clear();
        if (!clean.isEmpty()) {
            writeExample(clean);
            return;
        }
    }
    writeExample(settings().customText());
}

void MyOutputSettingView::SltCounterChanged(const QString& text)
{
    // Preview only; SltCounterEdit does the storing. 007 shows as 7, and an empty box, which toInt
    // rejects, shows the stored number.
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    writeExample(QString::number(ok ? value : settings().counter()));
}

void MyOutputSettingView::SltCounterEdit()
{
    CounterEdit->clearFocus();
    const QString text = CounterEdit->text();
    if (text.isEmpty()) {
        CounterEdit->setText(QString::number(settings().counter()));
    } else {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        settings().setCounter(ok ? value : 0, true);
    }
    writeExample(QString::number(settings().counter()));
}

void MyOutputSettingView::SltDateNaming(int index)
{
    const QString type = settings().namingType();
    if (type != QLatin1String("Prefix") && type != QLatin1String("Base") && type != QLatin1String("Suffix"))
        return;
    if (index < 0 || index >= kDateTypes.size())
        return;
    settings().setDateType(kDateTypes[index], true);
    writeExample(QDateTime::currentDateTime().toString(kDateFormats[index]));
}
