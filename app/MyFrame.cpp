// Main window frame: settings button and menu, feature switches and language choice.
#include "app/MyFrame.h"

#include "common/SystemUtils.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/MyConfig.h"
#include "controller/Controller.h"
#include "gui/controls/CPushButton.h"
#include "gui/frame/TitleBar.h"
#include "gui/skin/SkinManager.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMessageBox>

MyFrame::MyFrame(QWidget* content, QWidget* parent, FrameTypes types, const QPixmap& titlePixmap,
                 int titleLayoutMode)
    : CCommonFrame(content, parent, types, titlePixmap, titleLayoutMode)
{
    setTitleObjectName(QStringLiteral("mainframe"));
    m_settingsButton = new MyButton(nullptr);
    m_settingsButton->setObjectName(QStringLiteral("MainSettingsButton"));
    m_settingsButton->setProperty(STYLE_KEY, QStringLiteral("SETTING_BTN"));
    m_settingsButton->setFocusPolicy(Qt::NoFocus);
    m_settingsButton->setToolTip(tr("Settings"));
    insertWidgetBeforeMinimize(m_settingsButton, 0);
    m_maximizeButton = titleBar()->maximizeButton();
    m_restoreButton = titleBar()->restoreButton();

    // Has to come before updateSizes, which dereferences the settings menu, and before the
    // connects below, which need the actions.
    createMenus();

    updateSizes();
    setProperty(STYLE_KEY, QStringLiteral("HOME_BACK"));
    updateTitleImages();

    connect(m_maximizeButton, &QPushButton::clicked, this, &MyFrame::SltMaxClicked);
    connect(m_restoreButton, &QPushButton::clicked, this, &MyFrame::SltRestoreClicked);
    connect(m_settingsButton, &QPushButton::clicked, this, &MyFrame::SltShowSettingsMenu);
    // QAction::triggered comes from a user's choice and not from setChecked, so code that ticks
    // entries, such as syncFeatureActions, does not run these slots.
    connect(m_checkUpdate, &QAction::triggered, this, &MyFrame::SltShowUpdate);
    connect(m_bugReport, &QAction::triggered, this, &MyFrame::SltShowBugReport);
    connect(m_about, &QAction::triggered, this, &MyFrame::SltShowAbout);
    connect(m_userGuide, &QAction::triggered, this, &MyFrame::SltUserGuideURL);
    connect(m_languageGroup, &QActionGroup::triggered, this, &MyFrame::SltLanguageChose);
    connect(m_autoCorrect, &QAction::triggered, this, &MyFrame::SltAutoCorrect);
    connect(m_faceEnhance, &QAction::triggered, this, &MyFrame::SltFaceEnhance);
    connect(m_eyesEnlarge, &QAction::triggered, this, &MyFrame::SltEyesLarge);
}

MyFrame::~MyFrame() = default;

void MyFrame::createMenus()
{
    m_settingsMenu = new QMenu(this);
    m_settingsMenu->clear();

    m_languageMenu = new QMenu(tr("Language"), m_settingsMenu);
    m_settingsMenu->addMenu(m_languageMenu);
    // An action group is exclusive by default, so ticking one language unticks the others.
    m_languageGroup = new QActionGroup(m_languageMenu);
    const QString configured = g_config ? g_config->language() : QString();
    const QStringList codes = g_appData ? g_appData->languages : supportedLanguages();
    for (const auto& entry : languageMenuEntries(codes)) {
        QAction* action = m_languageMenu->addAction(entry.first);
        action->setCheckable(true);
        action->setData(entry.second);
        m_languageGroup->addAction(action);
        // Case is ignored, so a configured "EN" ticks the entry "en". When nothing matches, no
        // language is ticked.
        if (entry.second.compare(configured, Qt::CaseInsensitive) == 0)
            action->setChecked(true);
    }

    m_featureMenu = new QMenu(tr("Settings"), m_settingsMenu);
    m_settingsMenu->addMenu(m_featureMenu);
    m_autoCorrect = new QAction(tr("Automatic Lens Correction"), m_featureMenu);
    m_faceEnhance = new QAction(tr("Face enhance"), m_featureMenu);
    m_eyesEnlarge = new QAction(tr("Enlarge eyes"), m_featureMenu);
    for (QAction* a : {m_autoCorrect, m_faceEnhance, m_eyesEnlarge}) {
        a->setCheckable(true);
        m_featureMenu->addAction(a);
    }
    // The first run switches all three features on, in the menu and in the settings alike.
    // Otherwise the ticks come from the settings; without g_config they stay off, because
    // syncFeatureActions returns early.
    if (g_config && g_config->isFirstRun()) {
        for (QAction* a : {m_autoCorrect, m_faceEnhance, m_eyesEnlarge})
            a->setChecked(true);
        g_config->setAutoCorrection(true, false);
        g_config->setFaceEnhance(true, false);
        g_config->setEyesEnlarge(true, false);
    } else {
        syncFeatureActions();
    }

    m_settingsMenu->addSeparator();
    m_userGuide = m_settingsMenu->addAction(tr("User guide"));
    m_bugReport = m_settingsMenu->addAction(tr("Bug report"));
    m_about = m_settingsMenu->addAction(tr("About"));
    m_checkUpdate = m_settingsMenu->addAction(tr("Check for update"));
}

void MyFrame::setTitleButtonsEnabled(bool on)
{
    m_settingsButton->setEnabled(on);
}

void MyFrame::syncFeatureActions()
{
    if (!g_config)
        return;
    m_autoCorrect->setChecked(g_config->autoCorrection());
    m_faceEnhance->setChecked(g_config->faceEnhance());
    m_eyesEnlarge->setChecked(g_config->eyesEnlarge());
}

// Only greys the entry out or frees it; its tick and the stored setting stay as they are.
void MyFrame::setAutoCorrectDisabled(bool disabled)
{
    m_autoCorrect->setEnabled(!disabled);
}

// Repeats the texts given in the constructor and createMenus, so a new translated entry must be
// added here too or it keeps its old language. The language entries themselves are left alone.
void MyFrame::retranslate()
{
    m_languageMenu->setTitle(tr("Language"));
    m_featureMenu->setTitle(tr("Settings"));
    m_settingsButton->setToolTip(tr("Settings"));
    m_userGuide->setText(tr("User guide"));
    m_bugReport->setText(tr("Bug report"));
    m_about->setText(tr("About"));
    m_checkUpdate->setText(tr("Check for update"));
    m_autoCorrect->setText(tr("Automatic Lens Correction"));
    m_faceEnhance->setText(tr("Face enhance"));
    m_eyesEnlarge->setText(tr("Enlarge eyes"));
}

void MyFrame::updateTitleImages()
{
    // The part is selected before the settings button changes its icon; the other two buttons load
    // theirs straight from resource paths.
    SkinManager::instance()->ChangePart(QStringLiteral("Common"));
    m_settingsButton->changeIcon(QStringLiteral("setting"));
    m_maximizeButton->setIcon(QIcon(QStringLiteral(":/Norvale/Resources/img/Zoom in.png")));
    m_restoreButton->setIcon(QIcon(QStringLiteral(":/Norvale/Resources/img/Zoom out.png")));
}

void MyFrame::updateSizes()
{
    // The products are cut to whole pixels: at scale 1.25 the button becomes 40 by 35 and the menu
    // at least 138 wide (from 138.75).
    const double scale = g_scaleFactor;
    m_settingsButton->setFixedSize(int(32 * scale), int(28 * scale));
    m_settingsMenu->setMinimumWidth(int(111 * scale));
}

void MyFrame::SltMaxClicked()
{
    m_restoreButton->setAttribute(Qt::WA_UnderMouse, false);
}

// WA_UnderMouse is the flag behind underMouse(). It is cleared by hand so that the restore button
// does not still count as hovered after the window changes size beneath the pointer.
void MyFrame::SltRestoreClicked()
{
    m_restoreButton->setAttribute(Qt::WA_UnderMouse, false);
}

void MyFrame::SltShowSettingsMenu()
{
    // While a photo is on show, its own kind decides the lens entry (the preview flow set it).
    const QWidget* preview = Controller::instance()->previewWidget();
    // With no preview, or a hidden one, the controller refreshes the lens entry just before the
    // menu opens.
    if (!preview || !preview->isVisible())
        Controller::instance()->updateLensCorrectAction();
    // Set before exec, since changing window flags hides a widget that is already on show.
    m_settingsMenu->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    m_settingsMenu->setAttribute(Qt::WA_TranslucentBackground);
    // sender() is null when this is called directly and not through a signal; the menu then opens
    // at the settings button.
    auto* button = qobject_cast<QWidget*>(sender());
    if (!button)
        button = m_settingsButton;
    // Opens at the button's lower left corner: a button at (900, 10) that is 28 high puts the menu
    // at (900, 38). exec returns only when the menu closes.
    m_settingsMenu->exec(button->mapToGlobal(QPoint(0, 0)) + QPoint(0, button->height()));
}

void MyFrame::SltShowUpdate()
{
    Controller::instance()->showUpdateView(0);
}

void MyFrame::SltShowBugReport()
{
    Controller::instance()->showBugReportView();
}

void MyFrame::SltShowAbout()
{
    Controller::instance()->showAboutView();
}

void MyFrame::SltUserGuideURL()
{
    // Goes on only when there is an address and openWebLink reported failure.
    if (!g_appData || openWebLink(g_appData->tutorialUrl))
        return;
    // Nothing here opens web pages: the address, so the user can open it elsewhere.
    Controller::Message m;
    m.title = tr("User guide");
    m.text = tr("No program could open the user guide:") + QLatin1Char('\n') + g_appData->tutorialUrl;
    m.buttons = QMessageBox::Ok;
    Controller::instance()->ask(m);
}

void MyFrame::SltLanguageChose(QAction* action)
{
    if (!action || !g_config)
        return;
    const QString code = action->data().toString();
    // This comparison respects case, unlike the one in createMenus, so a stored "EN" is rewritten
    // as "en". The controller is told even when the user picks the current language again.
    if (code != g_config->language())
        g_config->setLanguage(code, true);
    Controller::instance()->changeLanguage(code);
}

void MyFrame::SltAutoCorrect()
{
    // The action has already toggled when triggered arrives, so isChecked() is the new state. It
    // is stored before the controller is called.
    if (g_config)
        g_config->setAutoCorrection(m_autoCorrect->isChecked(), false);
    Controller::instance()->SltLensCorrectBtn(m_autoCorrect->isChecked());
}

// Together with SltEyesLarge this keeps one rule: eye enlargement is on only while face
// enhancement is on. Switching face off therefore clears eyes as well, in both the menu and the
// settings. The setChecked call does not trigger SltEyesLarge, so the controller hears only about
// the face change.
void MyFrame::SltFaceEnhance()
{
    const bool on = m_faceEnhance->isChecked();
    if (g_config)
        g_config->setFaceEnhance(on, false);
    if (!on) {
        m_eyesEnlarge->setChecked(false);
        if (g_config)
            g_config->setEyesEnlarge(false, false);
    }
    Controller::instance()->SltFaceEnhanceBtn(on);
}

// The other half of the rule: from face off and eyes off, ticking eyes gives both on. Unticking
// eyes leaves face as it was. Both settings are stored before the controller is told, and it is
// told only about the eyes.
void MyFrame::SltEyesLarge()
{
    const bool on = m_eyesEnlarge->isChecked();
    if (g_config)
        g_config->setEyesEnlarge(on, false);
    if (on) {
        m_faceEnhance->setChecked(true);
        if (g_config)
            g_config->setFaceEnhance(true, false);
    }
    Controller::instance()->SltEyesEnhanceBtn(on);
}
