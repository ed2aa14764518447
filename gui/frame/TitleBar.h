#pragma once

// The strip at the top of every frame: icon and title, window buttons, settings, help and
// feedback buttons, GPU badges and two separators, all drawn from the skin.

#include <QPixmap>
#include <QSize>
#include <QWidget>

class MyButton;
class QHBoxLayout;
class QLabel;
class QMovie;

class TitleBar : public QWidget {
    Q_OBJECT
public:
    /** layoutMode: 0 title at the left, 1 title centred, 2 nothing placed. */
    explicit TitleBar(int layoutMode, QWidget* parent = nullptr);

    void updateSizes();
    void updateImages();
    void setButtonSize(const QSize& size);
    void setTitleHeight(int height);
    int titleHeight() const { return m_titleHeight; }
    QSize buttonSize() const { return m_buttonSize; }
    int layoutMode() const { return m_layoutMode; }
    /** Renames the background widget and re-polishes it so rules for the name apply. */
    void setBackgroundObjectName(const QString& name);
    QWidget* backgroundWidget() const { return m_background; }
    QWidget* columnWidget(int column) const;

    /** Shows or hides at once every widget a frame shows by its types: the buttons, the
     *  badges and both separators. */
    void setOptionalWidgetsVisible(bool on);

    void insertWidgetAfterTitle(QWidget* widget, int spacing);
    void addWidget(QWidget* widget, int spacing);
    void insertWidgetBeforeMinimize(QWidget* widget, int spacing);

    MyButton* settingsButton() const { return m_settings; }
    MyButton* helpButton() const { return m_help; }
    MyButton* feedbackButton() const { return m_feedback; }
    MyButton* minimizeButton() const { return m_minimize; }
    MyButton* maximizeButton() const { return m_maximize; }
    MyButton* restoreButton() const { return m_restore; }
    MyButton* closeButton() const { return m_close; }
    MyButton* intelButton() const { return m_intel; }
    MyButton* amdButton() const { return m_amd; }
    MyButton* nvidiaButton() const { return m_nvidia; }
    QLabel* badgeSeparator() const { return m_badgeSeparator; }
    QLabel* toolSeparator() const { return m_toolSeparator; }
    QLabel* animationLabel() const { return m_animationLabel; }
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* iconLabel() const { return m_iconLabel; }
    QMovie* movie() const { return m_movie; }

    /** Re-applies the tool tips after a language change. */
    void retranslate();

public slots:
    void setTitleText(const QString& strTitle);
    void setTitleIcon(const QPixmap& icon);

private:
    void createWidgets();
    void createLayout();
    void setStyleKeys();
    QHBoxLayout* columnLayout(int column) const;
    QString movieFile() const;

    MyButton* m_settings = nullptr;
    MyButton* m_help = nullptr;
    MyButton* m_feedback = nullptr;
    MyButton* m_minimize = nullptr;
    MyButton* m_maximize = nullptr;
    MyButton* m_restore = nullptr;
    MyButton* m_close = nullptr;
    MyButton* m_intel = nullptr;
    MyButton* m_amd = nullptr;
    MyButton* m_nvidia = nullptr;
    QLabel* m_badgeSeparator = nullptr;
    QLabel* m_toolSeparator = nullptr;
    QLabel* m_animationLabel = nullptr;
    QMovie* m_movie = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    int m_layoutMode;
    QSize m_buttonSize{32, 28};
    int m_titleHeight = 30;
    QWidget* m_columns[3] = {nullptr, nullptr, nullptr};
    QWidget* m_background = nullptr;
};
