#pragma once

// The program's main window: the skinned frame around the main widget, with a settings
// button in the title bar that opens the settings menu (language, the three enhancement
// features, user guide, bug report, about, update check).

#include "gui/frame/CCommonFrame.h"

class MyButton;
class QAction;
class QActionGroup;
class QMenu;

class MyFrame : public CCommonFrame {
    Q_OBJECT
public:
    MyFrame(QWidget* content, QWidget* parent, FrameTypes types, const QPixmap& titlePixmap,
            int titleLayoutMode);
    ~MyFrame() override;

    /** Enables the settings button (the controller disables it while an export runs). */
    void setTitleButtonsEnabled(bool on);
    /** Checks the three feature entries from the settings. */
    void syncFeatureActions();
    void setAutoCorrectDisabled(bool disabled);
    QMenu* settingsMenu() const { return m_settingsMenu; }
    QMenu* languageMenu() const { return m_languageMenu; }
    MyButton* settingsButton() const { return m_settingsButton; }
    QAction* autoCorrectAction() const { return m_autoCorrect; }
    QAction* faceEnhanceAction() const { return m_faceEnhance; }
    QAction* eyesEnlargeAction() const { return m_eyesEnlarge; }
    QActionGroup* languageGroup() const { return m_languageGroup; }

    void retranslate() override;
    void updateTitleImages() override;
    void updateSizes() override;

public slots:
    void SltMaxClicked();
    void SltRestoreClicked();
    void SltShowSettingsMenu();
    void SltShowUpdate();
    void SltShowBugReport();
    void SltShowAbout();
    void SltUserGuideURL();
    void SltLanguageChose(QAction* action);
    void SltAutoCorrect();
    void SltFaceEnhance();
    void SltEyesLarge();

private:
    void createMenus();

    MyButton* m_settingsButton = nullptr;
    QMenu* m_settingsMenu = nullptr;
    MyButton* m_maximizeButton = nullptr;
    MyButton* m_restoreButton = nullptr;
    QMenu* m_languageMenu = nullptr;
    QMenu* m_featureMenu = nullptr;
    QAction* m_userGuide = nullptr;
    QAction* m_bugReport = nullptr;
    QAction* m_about = nullptr;
    QAction* m_checkUpdate = nullptr;
    QActionGroup* m_languageGroup = nullptr;
    QAction* m_autoCorrect = nullptr;
    QAction* m_faceEnhance = nullptr;
    QAction* m_eyesEnlarge = nullptr;
};
