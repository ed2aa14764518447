// Application object: settings, translators, skin and scale at start, teardown at exit.
#include "app/MyApplication.h"

#include "common/SystemUtils.h"
#include "config/AppServices.h"
#include "config/ApplicationData.h"
#include "config/MyConfig.h"
#include "gui/skin/SkinLook.h"
#include "gui/skin/SkinManager.h"

#include <QDir>
#include <QMessageBox>
#include <QTextCodec>

MyApplication::MyApplication(const QString& id, int& argc, char** argv)
    : SingleApplication(id, argc, argv)
{
}

MyApplication::~MyApplication()
{
    // Settings first (their destructor writes every key), then the mutex, the edition last.
    delete g_config;
    g_config = nullptr;
    if (m_mutexCreated)
        closeNamedMutex(id());
    destroyApplicationData();
}

EditionKey MyApplication::editionKey()
{
    EditionKey key;
    key.system = systemName();
    if (g_appData) {
        key.brand = g_appData->brand;
        // With two or more languages the key carries "ml" whatever language is active; with fewer,
        // the current one.
        key.language = g_appData->languages.size() >= 2 ? QStringLiteral("ml") : g_appData->language;
        key.edition = g_appData->edition;
    }
    return key;
}

bool MyApplication::initialize()
{
    // Returning here leaves m_mutexCreated false and g_config unset, so the destructor has no
    // mutex to close.
    if (id().isEmpty()) {
        QMessageBox::information(nullptr, QString(), QCoreApplication::translate("MyApplication", "Initializing failed!"), QMessageBox::Ok);
        return false;
    }
    createNamedMutex(id());
    m_mutexCreated = true;
    // From here on relative paths resolve against the program's folder, not the folder the user
    // started it from.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    g_config = new MyConfig(nullptr);
    if (QTextCodec* codec = QTextCodec::codecForLocale())
        QTextCodec::setCodecForLocale(codec);
    if (g_appData)
        g_appData->setLanguage(g_config->language());
    // Read back from g_appData after setLanguage, so its value, not the configured one, picks the
    // translators and the font.
    const QString language = g_appData ? g_appData->language : g_config->language();
    loadTranslators(language, g_config->programDir() + QStringLiteral("Language"), QStringLiteral("vivanto"));

    SkinManager* skin = SkinManager::instance();
    const int result = skin->init(skinIndex(), g_styleNames, editionKey(), QString());
    const QString problem = SkinManager::initResultMessage(result);
    if (!problem.isEmpty())
        QMessageBox::information(nullptr, QString(), problem, QMessageBox::Ok);
    // A non-empty message is shown for any result, but only result 1 ends the start; after the
    // others the program carries on with the skin.
    if (result == 1)
        return false;
    skin->initScale(&g_scaleFactor, &g_pointScale);
    skin->setDoubleSizeLogo(false);
    skin->setDoubleSizeAtlas(true);
    skin->loadStyleSheet();
    // The style sheet has to be loaded and the scale initialised by now, because this line and the
    // next read them back from the skin manager.
    applyUiFont(skin->styleSheet(), language);
    applySkinLook(qApp, skin->scale());
    return true;
}
