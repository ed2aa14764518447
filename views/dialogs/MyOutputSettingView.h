#pragma once
// The export settings: format, quality, TIFF compression and depth, output folder, naming
// scheme with a live example, and resize rule. Every choice is stored in the user settings
// at once; the export reads them from there.
#include "views/dialogs/OutputSettingViewForm.h"

#include <QString>
#include <QWidget>

class IPhotoActions;
class MyConfig;
class QAbstractButton;
class QButtonGroup;

class MyOutputSettingView : public QWidget, public Ui_OutputSettingView
{
    Q_OBJECT
public:
    /** `actions` (not owned) must outlive the view. */
    explicit MyOutputSettingView(IPhotoActions& actions, QWidget* parent = nullptr,
                                 Qt::WindowFlags flags = Qt::WindowFlags());
    ~MyOutputSettingView() override;

    /** The naming mode (config/NamingCode.h) of the stored settings; reads only the
     *  settings, so any thread may ask. */
    int namingMode() const;

    void setFromEditPage(bool on) { fromEditPage = on; }
    void setExportIndex(int index) { exportIndex = index; }
    void setExportMode(int mode) { exportMode = mode; }
    int currentExportMode() const { return exportMode; }
    void setPhotoCount(const int& count);
    void setResizeType(QString type);
    void adjustForLanguage();
    void adjustNamingWidgets();
    void retranslate();

    /** Takes a folder for the exports when it exists, can be written and has room;
     *  otherwise says why in the warning line and keeps the old folder. */
    bool chooseOutputFolder(const QString& folder);

public slots:
    void SltFormatButtons(QAbstractButton* button);
    void SltQualityButtons(QAbstractButton* button);
    void SltColorButtons(QAbstractButton* button);
    void SltNameButtons(QAbstractButton* button);
    void SltSaveButton();
    void SltQualityEdit();
    void SltCustomTextEdit();
    void SltCustomTextChanged(const QString& text);
    void SltCounterEdit();
    void SltCounterChanged(const QString& text);
    void SltWidthEdit();
    void SltHeightEdit();
    void SltCompressionBox(const QString& text);
    void SltDepthBox(const QString& text);
    void SltNamingBox(int index);
    void SltDateNaming(int index);
    void SltResize(int index);
    void SltExportPhoto();
    void SltAdvancedBtn(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    /** The user settings, or a private set where start-up made none (a test's view). */
    static MyConfig& settings();
    void initWidgets();
    void loadSettings();
    void loadNaming();
    void loadNamingDetails();
    void applyNamingType(const QString& position);
    void updateSizes();
    void setStyleKeys();
    void connectSignals();
    void setAdvancedRowsVisible(bool visible);
    /** The row under the format buttons for the checked format: the quality buttons for
     *  JPEG, compression and depth for TIFF, none for PNG, whose row then takes no room. */
    void showFormatRow(int page);
    /** The view's size and the rows' heights, the advanced rows open or not. */
    void fitRows(bool advancedOpen);
    void writeExample(const QString& part);
    /** Shows a text in the example line, cut in the middle when it is wider than the
     *  line, with the whole text as its tool tip (which is empty while the text fits). */
    void showExample(const QString& text);
    /** Shows the output folder the same way in its field. */
    void showOutputPath(const QString& folder);
    /** The view's width: the design width, or what its widest row needs in this language. */
    int fittingWidth() const;
    /** Room right of the titles, where the rows of choices lie. */
    int rowWidth() const;
    void fitBoxes();
    void takeDimension(QLineEdit* edit, bool width);
    /** The size the one photo concerned comes out at in the chosen box, on the box's page. */
    void updateFitExample();
    QString example() const;
    QString fileName() const;
    QString customTextWarning() const;

    IPhotoActions& m_actions;
    QButtonGroup* formatGroup = nullptr;
    QButtonGroup* qualityGroup = nullptr;
    QButtonGroup* namingGroup = nullptr;
    int exportMode = 0;
    bool fromEditPage = false;
    int exportIndex = 10;
};
