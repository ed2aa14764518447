#pragma once
// The enhancement view: one photo split by a movable divider, unprocessed on the left and
// enhanced on the right, the strength slider below and the feature buttons under it. While
// the engine works a mask covers the picture and a loading band sweeps over it. Every user
// action goes to the actions it was made with (the controller's); the view only shows what it
// is handed (paths, on the GUI thread). The panes read and scale what they are handed on
// threads of their own.
#include "views/vivanto/VivantoForm.h"

#include <QByteArray>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

class CCommonFrame;
class IPhotoActions;
class LeftWidget;
class MySlider;
class QAbstractButton;
class QLabel;
class QSplitter;
class QTimer;
class RightWidget;

class Vivanto : public QWidget
{
    Q_OBJECT
public:
    /** `actions` (not owned) must outlive the view. */
    explicit Vivanto(IPhotoActions& actions, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Vivanto() override;

    /** Sizes for a picture: the picture rectangle, the whole view and the slider width. */
    struct Fit {
        QSize container;
        QSize view;
        int sliderWidth;
    };
    /** The picture rectangle keeps the picture's proportions and fits the available area. */
    static Fit fitPicture(const QSize& picture, const QSize& available, double scale);

    void setupFrameButtons(CCommonFrame* frame);
    void loadImage(const QString& path);
    void setBeforeImage(const QString& path);
    /** `content`: the picture's file, which the after pane writes at `path` off the GUI
     *  thread (none: the file at `path` is read). */
    void setAfterImage(const QString& path, const QByteArray& content = QByteArray());
    void showMaskView();
    /** Ends the mask without the panes: the picture last given to loadImage alone, for a
     *  photo whose preview failed (the panes may still hold the photo shown before). */
    void showPictureAlone();
    /** The panes make no more pictures (the end of the program). */
    void stopPictures();
    void setViewState(int state);
    bool isBusy() const;
    void updateButtonStates();
    void setSlider(int position, int value);
    int aiValue() const { return m_aiValue; }
    void retranslate();

    Ui_VivantoClass& form() { return ui; }
    QWidget* container() const { return m_container; }
    QSplitter* splitter() const { return m_splitter; }
    MySlider* slider() const { return m_slider; }
    LeftWidget* beforePane() const { return m_before; }
    RightWidget* afterPane() const { return m_after; }
    QLabel* loadingLabel() const { return m_loadingLabel; }
    QLabel* reminderLabel() const { return m_reminder; }
    QWidget* mask() const { return m_mask; }

signals:
    /** The mask went: both panes show the pictures they were last handed. */
    void SglMaskClosed();

public slots:
    void SltLensCorrectBtn(bool checked);
    void SltFaceEnhanceBtn(bool checked);
    void SltEyesEnlargeBtn(bool checked);
    void SltOutputButton();
    void SltStyleBack(int pos, int index);
    /** Shows the panes once the after pane holds `path` (with `content` as in setAfterImage). */
    void SltCloseMaskView(QString path, QByteArray content = QByteArray());
    void SltUpdateValue();
    void SltSliderChange(int pos, int num);
    void SltSliderPressed();
    void SltSliderReleased();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void initWidgets();
    void initSplitter();
    void initSizes();
    void initStyleKeys();
    void initConnections();
    void paintPicture();
    /** The rest of SltCloseMaskView, once both panes hold their new pictures. */
    void closeMaskWhenPanesReady();
    void setLoadingDirection(const QString& direction);
    void setReminderText(QAbstractButton* button);
    void showReminder(QAbstractButton* button);
    void setIcon(QAbstractButton* button, const char* file, bool active);

    IPhotoActions& m_actions;
    Ui_VivantoClass ui;
    QSplitter* m_splitter = nullptr;
    LeftWidget* m_before = nullptr;
    RightWidget* m_after = nullptr;
    QByteArray m_savedSplitter;
    MySlider* m_slider = nullptr;
    QWidget* m_container = nullptr;
    QWidget* m_mask = nullptr;
    QLabel* m_loadingLabel = nullptr;
    QTimer* m_timer = nullptr;
    QString m_beforePath;
    QString m_afterPath;
    QPixmap* m_picture = nullptr;
    bool m_closingMask = false;   // the mask goes when the panes' pictures are in place
    QAbstractButton* m_maximize = nullptr;
    QAbstractButton* m_restore = nullptr;
    QLabel* m_reminder = nullptr;
    int m_aiValue = 10;
    int m_loadingY = 0;
    int m_loadingTarget = 0;
    int m_loadingStep = 10;
};
