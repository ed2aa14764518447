/*
 * Holds the pointers to the view's widgets and layouts and the two calls that create and label
 * them. The members are null until setupUi has run, and retranslateUi needs them set. They do not
 * own anything: Qt deletes the widgets with the view, after which the pointers must not be used.
 * Only pointers appear here, so forward declarations are enough, and code that uses a widget
 * includes its header itself.
 */
#pragma once
// The output settings view's widget tree: folder row, format and quality, advanced toggle,
// naming row with its detail stacks and example, resize row and the export button.
class QComboBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QStackedWidget;
class QVBoxLayout;
class QWidget;

class Ui_OutputSettingView
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* FormatLabel = nullptr;
    QLabel* QualityLabel = nullptr;
    QPushButton* AdvancedBtn = nullptr;
    QLineEdit* OutputPathEdit = nullptr;
    QPushButton* SaveButton = nullptr;
    // Quality choices per format: page 0 JPEG, 1 PNG, 2 TIFF.
    QStackedWidget* stackedWidget = nullptr;
    QWidget* JPEGPage = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QPushButton* HighButton = nullptr;
    QPushButton* MediumButton = nullptr;
    QPushButton* LowButton = nullptr;
    QSpacerItem* horizontalSpacer_3 = nullptr;
    QWidget* PNGpage = nullptr;
    QWidget* TIFFPage = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QLabel* CompLabel = nullptr;
    QComboBox* CompressionBox = nullptr;
    QLabel* DepthLabel = nullptr;
    QComboBox* DepthBox = nullptr;
    QSpacerItem* horizontalSpacer_4 = nullptr;
    QLabel* NamingLabel = nullptr;
    QWidget* formatWidget = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QPushButton* JPEGButton = nullptr;
    QPushButton* PNGButton = nullptr;
    QPushButton* TIFFButton = nullptr;
    QSpacerItem* horizontalSpacer_6 = nullptr;
    QLabel* SaveLabel = nullptr;
    QLabel* WarningLabel = nullptr;
    QComboBox* ResizeBox = nullptr;
    // Its pages are not in the order of ResizeBox's rows.
    QStackedWidget* ResizeWidget = nullptr;
    QWidget* DimensionsPage = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QLineEdit* WidthEdit = nullptr;
    QLabel* XLabel = nullptr;
    QLineEdit* HeightEdit = nullptr;
    QLabel* PXLabel = nullptr;
    QWidget* OriginalPage = nullptr;
    QWidget* CompressionPage = nullptr;
    QHBoxLayout* horizontalLayout_10 = nullptr;
    QLabel* WidthLabel = nullptr;
    QLabel* XLabel_2 = nullptr;
    QLabel* HeightLabel = nullptr;
    QLabel* PXLabel_2 = nullptr;
    // Container for row 6 of the grid; it holds both NameCmboWidget and NameWidget side by side.
    QWidget* NameWidget_2 = nullptr;
    QHBoxLayout* horizontalLayout_9 = nullptr;
    // One detail box per page; prefix and suffix share page 0.
    QStackedWidget* NameCmboWidget = nullptr;
    QWidget* FirstPage = nullptr;
    QHBoxLayout* horizontalLayout_22 = nullptr;
    QComboBox* NamingBox = nullptr;
    QWidget* BaseNamePage = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QComboBox* BaseNameBox = nullptr;
    QWidget* SecondPage = nullptr;
    QHBoxLayout* horizontalLayout_21 = nullptr;
    QComboBox* LettersBox = nullptr;
    // Extra input for a detail: counter, custom text or date format.
    QStackedWidget* NameWidget = nullptr;
    QWidget* CounterPage = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QLabel* StartLabel = nullptr;
    QLineEdit* CounterEdit = nullptr;
    QWidget* CustomPage = nullptr;
    QHBoxLayout* horizontalLayout_15 = nullptr;
    QLineEdit* CustomEdit = nullptr;
    QWidget* TimesPage = nullptr;
    QHBoxLayout* horizontalLayout_17 = nullptr;
    QComboBox* DateBox = nullptr;
    QSpacerItem* horizontalSpacer_9 = nullptr;
    QLabel* ExampleLabel = nullptr;
    QLabel* ResizeLabel = nullptr;
    QWidget* namingWidget = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QPushButton* PrefixButton = nullptr;
    QPushButton* BaseBtn = nullptr;
    QPushButton* SuffixButton = nullptr;
    QPushButton* LettersButton = nullptr;
    QSpacerItem* horizontalSpacer_7 = nullptr;
    QSpacerItem* verticalSpacer = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    QSpacerItem* horizontalSpacer_8 = nullptr;
    QPushButton* ExportBtn = nullptr;

    // Call once per view: a second call would create another set of widgets, and the view already
    // has its layout.
    void setupUi(QWidget* view);
    // Also puts the boxes back to their first row, so selections must be restored after a later
    // call.
    void retranslateUi(QWidget* view);
};

namespace Ui {
// Adds nothing of its own; the namespace lets a view class use the same plain name without a
// clash.
class OutputSettingView : public Ui_OutputSettingView {};
}  // namespace Ui
