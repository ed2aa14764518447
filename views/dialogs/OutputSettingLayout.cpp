// MyOutputSettingView, continued: its looks. The sizes at the interface scale, the widths a
// language's texts need, the style keys, and long texts cut in the middle to fit.
#include "views/dialogs/MyOutputSettingView.h"

#include "config/MyConfig.h"
#include "gui/skin/DesignScale.h"
#include "gui/skin/SkinManager.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// A combo box as wide as its longest choice with its padding and arrow, and at least
// `design` pixels at the scale.
int comboWidth(QComboBox* box, int design)
{
    // Before polishing, the font may not yet be the style sheet's, and the width would be measured
    // with the wrong one.
    box->ensurePolished();
    const QFontMetrics metrics = box->fontMetrics();
    int text = 0;
    for (int i = 0; i < box->count(); ++i)
        text = qMax(text, metrics.horizontalAdvance(box->itemText(i)));
    // The extra room is 38 design pixels. At a scale of one, a longest choice of 100 gives 138,
    // while one of 30 gives 68 and so falls back to a design width of 70. An empty box gets the
    // larger of `design` and 38.
    return qMax(px(design), text + px(6 + 6 + 20 + 6));
}

}  // namespace

void MyOutputSettingView::updateSizes()
{
    // Only a starting size: adjustForLanguage() replaces the width, and fitRows() later sets both
    // width and height.
    setFixedSize(px(496), px(275));
    // At most 395 wide: a fixed 395 runs past the view's right edge beside the titles.
    stackedWidget->setFixedHeight(px(25));
    adjustForLanguage();
    OutputPathEdit->setFixedHeight(px(25));
    WarningLabel->setMinimumHeight(px(20));
    // adjustForLanguage() has already done this through fitBoxes(); a repeat gives the same
    // widths.
    adjustNamingWidgets();
    StartLabel->setFixedHeight(px(20));
    ExampleLabel->setFixedHeight(px(16));
    for (QWidget* w : {static_cast<QWidget*>(NameWidget), static_cast<QWidget*>(CustomEdit),
                       static_cast<QWidget*>(CounterEdit), static_cast<QWidget*>(DateBox)})
        w->setFixedHeight(px(25));
    // Fixed for all three pages, so switching the resize type does not move the rows around it.
    ResizeWidget->setFixedSize(px(181), px(25));
    for (QWidget* w : {static_cast<QWidget*>(WidthEdit), static_cast<QWidget*>(WidthLabel),
                       static_cast<QWidget*>(HeightEdit), static_cast<QWidget*>(HeightLabel)})
        w->setFixedSize(px(62), px(25));
    for (QLabel* l : {XLabel, XLabel_2, PXLabel, PXLabel_2})
        l->setFixedHeight(px(20));
    verticalLayout->setContentsMargins(0, px(35), 0, px(18));
    horizontalLayout_8->setContentsMargins(0, 0, px(20), 0);
}

void MyOutputSettingView::adjustForLanguage()
{
    const QString language = settings().language();
    ensurePolished();
    for (QWidget* w : findChildren<QWidget*>())
        w->ensurePolished();   // measure with the style sheet's fonts
    // Design widths of the title column and the naming buttons. French and German get wider titles
    // only, "jp" wider titles and buttons, and other languages keep 70 and 65. They are lower
    // limits, not final widths.
    int title = 70, button = 65;
    if (language == QLatin1String("fr") || language == QLatin1String("de"))
        title = 123;
    else if (language == QLatin1String("jp"))
        title = 88, button = 85;
    // A longer translation widens its title or button rather than being cut.
    auto fits = [](QWidget* w, const QString& text, int design, int pad) {
        // For example, at a scale of one a French title measuring 130 becomes 134 wide, as 130 + 4
        // is more than 123, while one measuring 90 gets the full 123.
        return qMax(px(design), w->fontMetrics().horizontalAdvance(text) + px(pad));
    };
    for (QLabel* l : {SaveLabel, FormatLabel, QualityLabel, NamingLabel, ResizeLabel})
        l->setFixedSize(fits(l, l->text(), title, 4), px(25));
    for (QPushButton* b : {PrefixButton, BaseBtn, SuffixButton, LettersButton})
        b->setFixedSize(fits(b, b->text(), button, 16), px(23));
    // Buttons grow with a longer text (or a translation) rather than cutting it.
    for (QPushButton* b : {JPEGButton, PNGButton, TIFFButton, LowButton, MediumButton, HighButton}) {
        b->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        b->setFixedSize(qMax(px(51), b->fontMetrics().horizontalAdvance(b->text()) + px(16)), px(23));
    }
    SaveButton->setFixedSize(qMax(px(69), SaveButton->fontMetrics().horizontalAdvance(SaveButton->text()) + px(16)),
                             px(25));
    ExportBtn->setFixedSize(qMax(px(118), ExportBtn->fontMetrics().horizontalAdvance(ExportBtn->text()) + px(20)),
                            px(32));
    // The arrow icon shares the button with the text, so its width is added to the sum.
    AdvancedBtn->setFixedSize(qMax(px(150), AdvancedBtn->fontMetrics().horizontalAdvance(AdvancedBtn->text()) +
                                                AdvancedBtn->iconSize().width() + px(24)),
                              px(23));
    // Boxes, titles and buttons must have their widths before fittingWidth() is asked, because it
    // adds up the widths they have now.
    fitBoxes();
    setFixedWidth(fittingWidth());
    // Lets the children take their new places at once; the two calls below read widths that would
    // otherwise be those of the old layout.
    if (QLayout* own = layout())
        own->activate();
    showExample(ExampleLabel->toolTip().isEmpty() ? ExampleLabel->text() : ExampleLabel->toolTip());
    showOutputPath(settings().outputPath());
}

void MyOutputSettingView::adjustNamingWidgets()
{
    // One width for the naming and resize boxes: the design width, or the longest choice of
    // any of them in this language ("Texte personnalisé").
    int w = px(settings().language() == QLatin1String("de") ? 150 : 134);
    // A design width of 0 is enough here, as `w` already starts at the smallest width allowed.
    for (QComboBox* box : {NamingBox, BaseNameBox, LettersBox, ResizeBox})
        w = qMax(w, comboWidth(box, 0));
    // The holder of the naming boxes gets the same width as they do; fittingWidth() counts the
    // holder, not the boxes.
    for (QWidget* widget : {static_cast<QWidget*>(NameCmboWidget), static_cast<QWidget*>(NamingBox),
                            static_cast<QWidget*>(BaseNameBox), static_cast<QWidget*>(LettersBox),
                            static_cast<QWidget*>(ResizeBox)})
        widget->setFixedSize(w, px(25));
}

void MyOutputSettingView::fitBoxes()
{
    CompressionBox->setFixedSize(comboWidth(CompressionBox, 70), px(20));
    DepthBox->setFixedSize(comboWidth(DepthBox, 70), px(20));
    adjustNamingWidgets();
}

int MyOutputSettingView::rowWidth() const
{
    // What is left of the view after both margins, the title column and one gap. With margins of
    // 20, a title of 70 and a gap of 6, a view of 496 leaves 380. SaveLabel stands for the column.
    const QMargins m = gridLayout->contentsMargins();
    return width() - m.left() - m.right() - SaveLabel->width() - gridLayout->horizontalSpacing();
}

int MyOutputSettingView::fittingWidth() const
{
    // Labels that the layout sizes are asked for the width they would like; widgets with a fixed
    // width are counted as they are by `sum`.
    auto hint = [](QWidget* w) { return w->sizeHint().width(); };
    auto sum = [](std::initializer_list<QWidget*> widgets) {
        int n = 0;
        for (QWidget* w : widgets)
            n += w->width();
        return n;
    };
    const int spacing = horizontalLayout_4->spacing();
    // Four items stand in this row, hence three gaps.
    const int tiff = hint(CompLabel) + CompressionBox->width() + hint(DepthLabel) + DepthBox->width() + 3 * spacing;
    const int naming = sum({PrefixButton, BaseBtn, SuffixButton, LettersButton});
    const int quality = sum({HighButton, MediumButton, LowButton});
    // 120 design pixels are kept for what stands beside the naming box. A negative spacing counts
    // as 0 rather than making the row narrower.
    const int names = NameCmboWidget->width() + qMax(0, horizontalLayout_9->spacing()) + px(120);
    // Measured with a sample text instead of the current example, so the view does not change its
    // width while a name is typed. An example longer than this is cut by showExample().
    const int example = ExampleLabel->fontMetrics().horizontalAdvance(tr("Example: FileName_FileName")) + px(8);
    const int folder = px(200) + gridLayout->horizontalSpacing() + SaveButton->width();
    const int rows = qMax(qMax(qMax(tiff, naming), qMax(quality, names)), qMax(example, folder));
    const QMargins m = gridLayout->contentsMargins();
    // Adds the same margins, title and gap that rowWidth() takes away; a change to one needs the
    // same change in the other.
    return qMax(px(496), m.left() + SaveLabel->width() + gridLayout->horizontalSpacing() + rows + m.right());
}

void MyOutputSettingView::showExample(const QString& text)
{
    // Before the layout has a real width the room can be zero or less. The text is then shown
    // whole, and a later call cuts it if needed.
    const int room = rowWidth() - px(4);
    const QFontMetrics metrics = ExampleLabel->fontMetrics();
    const bool cut = room > 0 && metrics.horizontalAdvance(text) > room;
    ExampleLabel->setText(cut ? metrics.elidedText(text, Qt::ElideMiddle, room) : text);
    // An empty tip is the sign that the label holds the whole text. fitRows() and
    // adjustForLanguage() depend on it to find the full example again.
    ExampleLabel->setToolTip(cut ? text : QString());
}

void MyOutputSettingView::showOutputPath(const QString& folder)
{
    // The end of a path names the folder: a long one is cut in the middle, never at its end.
    const QMargins text = OutputPathEdit->textMargins();
    // Less the text margins and 16 design pixels, so that the shortened path does not touch the
    // edge of the field.
    const int room = OutputPathEdit->width() - text.left() - text.right() - px(16);
    const QFontMetrics metrics = OutputPathEdit->fontMetrics();
    const bool cut = room > 0 && metrics.horizontalAdvance(folder) > room;
    OutputPathEdit->setText(cut ? metrics.elidedText(folder, Qt::ElideMiddle, room) : folder);
    // The whole path is always in the tip here, cut or not. The field's text may be shortened, so
    // the folder must be read from the settings and not from the field.
    OutputPathEdit->setToolTip(folder);
    // Setting a text puts the cursor at its end, and the field would scroll to it; from position 0
    // the start of the path is seen.
    OutputPathEdit->setCursorPosition(0);
}

void MyOutputSettingView::setStyleKeys()
{
    // Runs before the constructor's last adjustForLanguage(), since the keys select fonts and so
    // change the widths measured there.
    setProperty(STYLE_KEY, "OUTPUTVIEW_WIDGET");
    for (QLabel* l : {SaveLabel, FormatLabel, QualityLabel, NamingLabel, ResizeLabel})
        l->setProperty(STYLE_KEY, "OUTPUT_TITLELABEL");
    for (QLabel* l : {ExampleLabel, CompLabel, DepthLabel, StartLabel})
        l->setProperty(STYLE_KEY, "OUTPUT_LABEL");
    WidthLabel->setProperty(STYLE_KEY, "SIZELABEL");
    HeightLabel->setProperty(STYLE_KEY, "SIZELABEL");
    for (QLabel* l : {XLabel, XLabel_2, PXLabel, PXLabel_2})
        l->setProperty(STYLE_KEY, "OUTPUT_LABEL");
    WarningLabel->setProperty(STYLE_KEY, "OUTPUT_WARNINGLABLE");
    OutputPathEdit->setProperty(STYLE_KEY, "OUTPUT_PATHEDIT");
    for (QLineEdit* e : {CounterEdit, CustomEdit, WidthEdit, HeightEdit})
        e->setProperty(STYLE_KEY, "OUTPUT_QUALITYEDIT");
    SaveButton->setProperty(STYLE_KEY, "OUTPUT_PATHBTN");
    for (QPushButton* b : {JPEGButton, PNGButton, TIFFButton, LowButton, MediumButton, HighButton, AdvancedBtn,
                           PrefixButton, BaseBtn, SuffixButton, LettersButton})
        b->setProperty(STYLE_KEY, "OUTPUT_BUTTONS");
    ExportBtn->setProperty(STYLE_KEY, "OUTPUT");
    for (QComboBox* box : {CompressionBox, DepthBox, NamingBox, BaseNameBox, LettersBox, DateBox, ResizeBox})
        box->setProperty(STYLE_KEY, "OUTPUT_COMBOBOX");
    // Keys set after the first polish take effect only when the widgets are polished again.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}
