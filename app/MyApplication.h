#pragma once

// The program's application object: one instance per user, and the start-up work that
// needs it (settings, language, skin, scale). Its destructor writes the settings back.

#include "app/SingleApplication.h"
#include "gui/skin/EditionKey.h"

class MyApplication : public SingleApplication {
public:
    MyApplication(const QString& id, int& argc, char** argv);
    ~MyApplication() override;

    /** Folders, settings, language, skin and scale; false ends the start. */
    bool initialize();
    void setMainWidget(QWidget* widget) { m_mainWidget = widget; }
    QWidget* mainWidget() const { return m_mainWidget; }

    /** The key that picks the edition's logo: system, brand, language ("ml" with two or
     *  more languages), edition. */
    static EditionKey editionKey();

private:
    QWidget* m_mainWidget = nullptr;
    bool m_mutexCreated = false;
};
