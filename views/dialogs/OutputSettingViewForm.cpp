/*
 * Builds the widgets and layouts of the output settings view by hand and fills in their translated
 * texts. setupUi creates the tree top down, stores each widget in a public member, calls
 * retranslateUi for the texts, picks the starting pages and connects slots by name last. The small
 * helpers above it fix the parent, object name and common properties of what they create. Qt
 * parents and layouts own the results, so nothing is deleted here. The order in which pages and
 * box items are added is a contract, because other code selects them by index.
 */
#include "views/dialogs/OutputSettingViewForm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Giving the parent at construction makes it the owner at once. The object name is what
// connectSlotsByName, findChild and style sheet selectors go by, so it should stay equal to the
// member's name.
template <typename T>
T* make(QWidget* parent, const char* name)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Scaled contents affect a pixmap, which is stretched to the label's size; plain text is drawn as
// usual.
QLabel* label(QWidget* parent, const char* name, bool scaled = true)
{
    auto* l = make<QLabel>(parent, name);
    l->setScaledContents(scaled);
    return l;
}

// Without a focus policy a click does not pull the keyboard focus out of a line edit. Being
// checkable does not make a row of buttons exclusive; setupUi sets up no button group, so that is
// left to the code using the form.
QPushButton* toggle(QWidget* parent, const char* name)
{
    auto* b = make<QPushButton>(parent, name);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCheckable(true);
    return b;
}

// Passing the widget to the constructor installs the layout on it, and a widget takes only one
// such layout. A negative spacing skips setSpacing and keeps the style's default, as NameWidget_2
// does with -1.
QHBoxLayout* row(QWidget* on, const char* name, int spacing)
{
    auto* l = new QHBoxLayout(on);
    if (spacing >= 0)
        l->setSpacing(spacing);
    l->setObjectName(QString::fromLatin1(name));
    l->setContentsMargins(0, 0, 0, 0);
    return l;
}

// The width is just the preferred size. The Expanding policy lets the spacer take the spare room,
// so what is added before it stays left and what is added after it moves right. The layout owns it
// once added.
QSpacerItem* hSpacer(int w) { return new QSpacerItem(w, 20, QSizePolicy::Expanding, QSizePolicy::Minimum); }

// Created without a parent: QStackedWidget::addWidget reparents the page and so becomes its owner.
// A page that is not added to a stack would be a separate, unowned widget.
QWidget* page(const char* name)
{
    auto* w = new QWidget();
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace

void Ui_OutputSettingView::setupUi(QWidget* view)
{
    // A name the caller has already given is kept.
    if (view->objectName().isEmpty())
        view->setObjectName(QStringLiteral("OutputSettingView"));
    view->resize(601, 514);
    view->setMinimumSize(QSize(0, 0));
    // 16777215 is Qt's QWIDGETSIZE_MAX, meaning no upper limit.
    view->setMaximumSize(QSize(16777215, 16777215));
    // The view itself can take the focus, so a click on an empty area can end the editing of a
    // line edit.
    view->setFocusPolicy(Qt::StrongFocus);

    verticalLayout = new QVBoxLayout(view);
    verticalLayout->setSpacing(0);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    // Has no parent until addLayout near the end puts it into verticalLayout. The widgets placed
    // in it are therefore created with view as their parent instead of relying on the layout to
    // adopt them.
    gridLayout = new QGridLayout();
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setHorizontalSpacing(18);
    gridLayout->setVerticalSpacing(0);
    // -1 leaves top and bottom at Qt's default instead of a fixed margin.
    gridLayout->setContentsMargins(32, -1, 32, -1);

    // Grid arguments are row, column, row span, column span. Column 0 holds the captions, column 1
    // the controls, column 2 the folder button. Rows run: 0 folder, 1 warning, 2 format, 3
    // quality, 4 advanced, 5 naming position, 6 naming details, 7 example, 8 resize choice, 9
    // resize sizes. The code does not go in row order, and the creation order decides the default
    // tab order, so moving blocks changes how Tab walks through the view.
    FormatLabel = label(view, "FormatLabel");
    gridLayout->addWidget(FormatLabel, 2, 0, 1, 1);
    QualityLabel = label(view, "QualityLabel");
    gridLayout->addWidget(QualityLabel, 3, 0, 1, 1);
    AdvancedBtn = toggle(view, "AdvancedBtn");
    gridLayout->addWidget(AdvancedBtn, 4, 0, 1, 2);
    OutputPathEdit = make<QLineEdit>(view, "OutputPathEdit");
    gridLayout->addWidget(OutputPathEdit, 0, 1, 1, 1);
    SaveButton = make<QPushButton>(view, "SaveButton");
    gridLayout->addWidget(SaveButton, 0, 2, 1, 1);

    // Page indexes follow the adding order: 0 JPEG, 1 PNG, 2 TIFF, the same order as the format
    // buttons.
    stackedWidget = make<QStackedWidget>(view, "stackedWidget");
    JPEGPage = page("JPEGPage");
    horizontalLayout_3 = row(JPEGPage, "horizontalLayout_3", 0);
    HighButton = toggle(JPEGPage, "HighButton");
    horizontalLayout_3->addWidget(HighButton);
    MediumButton = toggle(JPEGPage, "MediumButton");
    horizontalLayout_3->addWidget(MediumButton);
    LowButton = toggle(JPEGPage, "LowButton");
    horizontalLayout_3->addWidget(LowButton);
    horizontalSpacer_3 = hSpacer(40);
    horizontalLayout_3->addItem(horizontalSpacer_3);
    stackedWidget->addWidget(JPEGPage);
    // Left empty on purpose of the index: it gives PNG a page of its own, so TIFF stays at 2.
    PNGpage = page("PNGpage");
    stackedWidget->addWidget(PNGpage);
    TIFFPage = page("TIFFPage");
    horizontalLayout_4 = row(TIFFPage, "horizontalLayout_4", 10);
    CompLabel = label(TIFFPage, "CompLabel");
    horizontalLayout_4->addWidget(CompLabel);
    CompressionBox = make<QComboBox>(TIFFPage, "CompressionBox");
    CompressionBox->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_4->addWidget(CompressionBox);
    DepthLabel = label(TIFFPage, "DepthLabel");
    horizontalLayout_4->addWidget(DepthLabel);
    DepthBox = make<QComboBox>(TIFFPage, "DepthBox");
    DepthBox->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_4->addWidget(DepthBox);
    horizontalSpacer_4 = hSpacer(40);
    horizontalLayout_4->addItem(horizontalSpacer_4);
    stackedWidget->addWidget(TIFFPage);
    // The choices of a row may use the room under the folder button: long translations fit.
    gridLayout->addWidget(stackedWidget, 3, 1, 1, 2);

    NamingLabel = label(view, "NamingLabel");
    gridLayout->addWidget(NamingLabel, 5, 0, 1, 1);

    formatWidget = make<QWidget>(view, "formatWidget");
    horizontalLayout_6 = row(formatWidget, "horizontalLayout_6", 0);
    // Each entry pairs the address of a member with its object name, so the loop assigns the
    // members through the pointer. The first entry spells out the pair type; the others can then
    // be plain braces. Entry order is the order on screen.
    for (auto [member, name] : {std::pair<QPushButton**, const char*>{&JPEGButton, "JPEGButton"},
                                {&PNGButton, "PNGButton"}, {&TIFFButton, "TIFFButton"}}) {
        *member = toggle(formatWidget, name);
        (*member)->setMaximumSize(QSize(51, 23));
        horizontalLayout_6->addWidget(*member);
    }
    horizontalSpacer_6 = hSpacer(273);
    horizontalLayout_6->addItem(horizontalSpacer_6);
    gridLayout->addWidget(formatWidget, 2, 1, 1, 2);

    SaveLabel = label(view, "SaveLabel");
    gridLayout->addWidget(SaveLabel, 0, 0, 1, 1);
    WarningLabel = label(view, "WarningLabel");
    // Wrapping lets a long warning grow downwards over columns 1 and 2 instead of widening the
    // view.
    WarningLabel->setWordWrap(true);
    gridLayout->addWidget(WarningLabel, 1, 1, 1, 2);
    ResizeBox = make<QComboBox>(view, "ResizeBox");
    gridLayout->addWidget(ResizeBox, 8, 1, 1, 1);

    // The page order differs from the rows of ResizeBox: pages are 0 dimensions, 1 original, 2
    // compression, while the box lists original, compression, dimensions. Row 0 thus belongs to
    // page 1, row 1 to page 2 and row 2 to page 0, so a row cannot serve directly as a page index.
    ResizeWidget = make<QStackedWidget>(view, "ResizeWidget");
    DimensionsPage = page("DimensionsPage");
    horizontalLayout_5 = row(DimensionsPage, "horizontalLayout_5", 10);
    WidthEdit = make<QLineEdit>(DimensionsPage, "WidthEdit");
    horizontalLayout_5->addWidget(WidthEdit);
    XLabel = make<QLabel>(DimensionsPage, "XLabel");
    XLabel->setAlignment(Qt::AlignCenter);
    horizontalLayout_5->addWidget(XLabel);
    HeightEdit = make<QLineEdit>(DimensionsPage, "HeightEdit");
    horizontalLayout_5->addWidget(HeightEdit);
    PXLabel = label(DimensionsPage, "PXLabel");
    horizontalLayout_5->addWidget(PXLabel);
    ResizeWidget->addWidget(DimensionsPage);
    OriginalPage = page("OriginalPage");
    ResizeWidget->addWidget(OriginalPage);
    CompressionPage = page("CompressionPage");
    horizontalLayout_10 = row(CompressionPage, "horizontalLayout_10", 10);
    // Sizes on this page are labels, framed to look like fields, so they can be shown but not
    // typed, unlike the edits on DimensionsPage.
    WidthLabel = make<QLabel>(CompressionPage, "WidthLabel");
    WidthLabel->setFrameShape(QFrame::Panel);
    WidthLabel->setFrameShadow(QFrame::Sunken);
    horizontalLayout_10->addWidget(WidthLabel);
    XLabel_2 = make<QLabel>(CompressionPage, "XLabel_2");
    XLabel_2->setAlignment(Qt::AlignCenter);
    horizontalLayout_10->addWidget(XLabel_2);
    HeightLabel = make<QLabel>(CompressionPage, "HeightLabel");
    HeightLabel->setFrameShape(QFrame::Panel);
    HeightLabel->setFrameShadow(QFrame::Sunken);
    horizontalLayout_10->addWidget(HeightLabel);
    PXLabel_2 = label(CompressionPage, "PXLabel_2");
    horizontalLayout_10->addWidget(PXLabel_2);
    ResizeWidget->addWidget(CompressionPage);
    gridLayout->addWidget(ResizeWidget, 9, 1, 1, 1);

    NameWidget_2 = make<QWidget>(view, "NameWidget_2");
    horizontalLayout_9 = row(NameWidget_2, "horizontalLayout_9", -1);
    // applyNamingType selects these pages by number: 0 for prefix and suffix, 1 for base, 2 for
    // letters. Inserting a page before the last one would shift them.
    NameCmboWidget = make<QStackedWidget>(NameWidget_2, "NameCmboWidget");
    FirstPage = page("FirstPage");
    horizontalLayout_22 = row(FirstPage, "horizontalLayout_22", 0);
    NamingBox = make<QComboBox>(FirstPage, "NamingBox");
    horizontalLayout_22->addWidget(NamingBox);
    NameCmboWidget->addWidget(FirstPage);
    BaseNamePage = page("BaseNamePage");
    horizontalLayout = row(BaseNamePage, "horizontalLayout", 0);
    BaseNameBox = make<QComboBox>(BaseNamePage, "BaseNameBox");
    horizontalLayout->addWidget(BaseNameBox);
    NameCmboWidget->addWidget(BaseNamePage);
    SecondPage = page("SecondPage");
    horizontalLayout_21 = row(SecondPage, "horizontalLayout_21", 0);
    LettersBox = make<QComboBox>(SecondPage, "LettersBox");
    horizontalLayout_21->addWidget(LettersBox);
    NameCmboWidget->addWidget(SecondPage);
    horizontalLayout_9->addWidget(NameCmboWidget);

    // Input that goes with the chosen detail, again selected by number: 0 counter, 1 custom text,
    // 2 date format. applyNamingType hides the whole stack for details that need no input.
    NameWidget = make<QStackedWidget>(NameWidget_2, "NameWidget");
    CounterPage = page("CounterPage");
    horizontalLayout_2 = row(CounterPage, "horizontalLayout_2", 6);
    StartLabel = label(CounterPage, "StartLabel");
    StartLabel->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    horizontalLayout_2->addWidget(StartLabel);
    CounterEdit = make<QLineEdit>(CounterPage, "CounterEdit");
    horizontalLayout_2->addWidget(CounterEdit);
    NameWidget->addWidget(CounterPage);
    CustomPage = page("CustomPage");
    horizontalLayout_15 = row(CustomPage, "horizontalLayout_15", 0);
    CustomEdit = make<QLineEdit>(CustomPage, "CustomEdit");
    horizontalLayout_15->addWidget(CustomEdit);
    NameWidget->addWidget(CustomPage);
    TimesPage = page("TimesPage");
    horizontalLayout_17 = row(TimesPage, "horizontalLayout_17", 0);
    DateBox = make<QComboBox>(TimesPage, "DateBox");
    horizontalLayout_17->addWidget(DateBox);
    NameWidget->addWidget(TimesPage);
    horizontalLayout_9->addWidget(NameWidget);
    horizontalSpacer_9 = hSpacer(40);
    horizontalLayout_9->addItem(horizontalSpacer_9);
    gridLayout->addWidget(NameWidget_2, 6, 1, 1, 2);

    ExampleLabel = label(view, "ExampleLabel");
    gridLayout->addWidget(ExampleLabel, 7, 1, 1, 1);
    ResizeLabel = label(view, "ResizeLabel");
    gridLayout->addWidget(ResizeLabel, 8, 0, 1, 1);

    namingWidget = make<QWidget>(view, "namingWidget");
    horizontalLayout_7 = row(namingWidget, "horizontalLayout_7", 0);
    PrefixButton = toggle(namingWidget, "PrefixButton");
    horizontalLayout_7->addWidget(PrefixButton);
    BaseBtn = toggle(namingWidget, "BaseBtn");
    horizontalLayout_7->addWidget(BaseBtn);
    SuffixButton = toggle(namingWidget, "SuffixButton");
    horizontalLayout_7->addWidget(SuffixButton);
    LettersButton = toggle(namingWidget, "LettersButton");
    horizontalLayout_7->addWidget(LettersButton);
    horizontalSpacer_7 = hSpacer(126);
    horizontalLayout_7->addItem(horizontalSpacer_7);
    gridLayout->addWidget(namingWidget, 5, 1, 1, 2);

    verticalLayout->addLayout(gridLayout);
    // Takes up spare height, which keeps the grid at the top and the export row at the bottom when
    // the view grows.
    verticalSpacer = new QSpacerItem(20, 241, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer);
    horizontalLayout_8 = new QHBoxLayout();
    horizontalLayout_8->setSpacing(0);
    horizontalLayout_8->setObjectName(QStringLiteral("horizontalLayout_8"));
    horizontalLayout_8->setContentsMargins(-1, -1, 20, 0);
    // Added before the button, so the export button sits at the right edge, 20 pixels in.
    horizontalSpacer_8 = hSpacer(40);
    horizontalLayout_8->addItem(horizontalSpacer_8);
    ExportBtn = make<QPushButton>(view, "ExportBtn");
    ExportBtn->setFocusPolicy(Qt::NoFocus);
    horizontalLayout_8->addWidget(ExportBtn);
    verticalLayout->addLayout(horizontalLayout_8);

    // Needs every widget above to exist. It also runs before connectSlotsByName, so filling the
    // boxes, which moves their current row from -1 to 0, does not reach slots connected by name.
    retranslateUi(view);
    AdvancedBtn->setDefault(false);
    // Index 2 is the TIFF page; it stays in front until other code selects the page of the chosen
    // format.
    stackedWidget->setCurrentIndex(2);
    NameCmboWidget->setCurrentIndex(0);
    NameWidget->setCurrentIndex(0);
    // Connects slots of view named on_objectName_signal to the children with that object name.
    // Names like SltNamingBox do not fit the pattern and need a connect of their own.
    QMetaObject::connectSlotsByName(view);
}

// Can be called again after a language change, but it resets state: the boxes return to row 0, and
// the warning, the size labels and the example lose their current text. The caller has to restore
// these afterwards.
void Ui_OutputSettingView::retranslateUi(QWidget* view)
{
    // Translates at run time. QT_TRANSLATE_NOOP returns its literal unchanged and only marks it
    // for lupdate, which could not find a text passed through a variable. The context must be the
    // same in both places or the lookup falls back to the source text.
    auto text = [](const char* source) { return QCoreApplication::translate("OutputSettingView", source); };
    // Replaces all items; the order given becomes the row order that other code relies on, since
    // the visible words change with the language.
    auto refill = [&](QComboBox* box, std::initializer_list<const char*> items) {
        box->clear();
        QStringList texts;
        for (const char* item : items)
            texts << text(item);
        box->insertItems(0, texts);
    };
    view->setWindowTitle(text(QT_TRANSLATE_NOOP("OutputSettingView", "Output settings")));
    FormatLabel->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Format:")));
    QualityLabel->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Quality:")));
    AdvancedBtn->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Advanced settings")));
    SaveButton->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Position")));
    HighButton->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "High")));
    MediumButton->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Medium")));
    LowButton->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Low")));
    CompLabel->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Compression:")));
    refill(CompressionBox, {QT_TRANSLATE_NOOP("OutputSettingView", "None"),
                            QT_TRANSLATE_NOOP("OutputSettingView", "LZW"),
                            QT_TRANSLATE_NOOP("OutputSettingView", "PackBits")});
    DepthLabel->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Depth:")));
    refill(DepthBox, {QT_TRANSLATE_NOOP("OutputSettingView", "8 bits"),
                      QT_TRANSLATE_NOOP("OutputSettingView", "16 bits")});
    NamingLabel->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Naming:")));
    JPEGButton->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "JPEG")));
    PNGButton->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "PNG")));
    TIFFButton->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "TIFF")));
    SaveLabel->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Save to:")));
    WarningLabel->setText(QString());
    refill(ResizeBox, {QT_TRANSLATE_NOOP("OutputSettingView", "Original"),
                       QT_TRANSLATE_NOOP("OutputSettingView", "Compression"),
                       QT_TRANSLATE_NOOP("OutputSettingView", "Dimentions")});
    XLabel->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "X")));
    PXLabel->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "PX")));
    WidthLabel->setText(QString());
    XLabel_2->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "X")));
    HeightLabel->setText(QString());
    PXLabel_2->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "PX")));
    // Rows must match kPrefixDetails: row 3, whatever its translation, is stored as Counter.
    refill(NamingBox, {QT_TRANSLATE_NOOP("OutputSettingView", "None"),
                       QT_TRANSLATE_NOOP("OutputSettingView", "File name"),
                       QT_TRANSLATE_NOOP("OutputSettingView", "Custom text"),
                       QT_TRANSLATE_NOOP("OutputSettingView", "Counter"),
                       QT_TRANSLATE_NOOP("OutputSettingView", "Timestamp")});
    // Rows must match kBaseDetails, where Counter is 2.
    refill(BaseNameBox, {QT_TRANSLATE_NOOP("OutputSettingView", "None"),
                         QT_TRANSLATE_NOOP("OutputSettingView", "File name"),
                         QT_TRANSLATE_NOOP("OutputSettingView", "Counter")});
    // Rows must match kLetterDetails and the three sample names in applyNamingType.
    refill(LettersBox, {QT_TRANSLATE_NOOP("OutputSettingView", "Leave as it is"),
                        QT_TRANSLATE_NOOP("OutputSettingView", "Upper case"),
                        QT_TRANSLATE_NOOP("OutputSettingView", "Lower case")});
    StartLabel->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Start with:")));
    // The row picks the entry in kDateTypes and kDateFormats, so a new format has to go to the
    // same place in all three.
    refill(DateBox, {QT_TRANSLATE_NOOP("OutputSettingView", "DDMMYYYY"),
                     QT_TRANSLATE_NOOP("OutputSettingView", "MMDDYYYY"),
                     QT_TRANSLATE_NOOP("OutputSettingView", "DD MM YYYY"),
                     QT_TRANSLATE_NOOP("OutputSettingView", "MM DD YYYY")});
    // The same text applyNamingType shows when the detail is None, until the stored naming is
    // loaded.
    ExampleLabel->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Example: FileName")));
    ResizeLabel->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Resize:")));
    PrefixButton->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Prefix")));
    BaseBtn->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Base")));
    SuffixButton->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Suffix")));
    LettersButton->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Letters")));
    ExportBtn->setText(text(QT_TRANSLATE_NOOP("OutputSettingView", "Export")));
}
