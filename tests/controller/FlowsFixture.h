#pragma once
// One controller for the whole test program, as in the running program: the settings in a
// scratch home, the real engine started through the engine service object, no window.
// Questions to the user are answered by the test.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <memory>

#include "config/AppServices.h"
#include "config/MyConfig.h"
#include "controller/AddThread.h"
#include "controller/Controller.h"
#include "controller/TPartModel.h"
#include "controller/ThreadList.h"
#include "controller/WorkFolders.h"
#include "support/ProgramHome.h"
#include "support/TestData.h"
#include "views/CTableItem.h"
#include "views/TableModel.h"

namespace flows {

struct Asked {
    Controller::Message message;
};

class Env
{
public:
    static Env& get()
    {
        static Env env;
        return env;
    }

    QString home() const { return testsupport::programHome().path(); }
    Controller* controller() const { return Controller::instance(); }

    /** Answers for the next questions, in order; Ok/Yes when none is left. */
    std::deque<int> answers;
    std::vector<Controller::Message> asked;

    void reset()
    {
        answers.clear();
        asked.clear();
        controller()->deleteAll();
        EXPECT_TRUE(QTest::qWaitFor([this] { return controller()->threadList()->count() == 0; }, 20000));
    }

private:
    Env()
    {
        testsupport::programHome();
        part = std::make_unique<TPartModel>();
        controller()->setPartModel(part.get());
        controller()->setMessageHandler([this](const Controller::Message& m) {
            asked.push_back(m);
            if (answers.empty())
                return int(m.buttons & 0x4000 ? 0x4000 : 0x400);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
    }

    std::unique_ptr<TPartModel> part;
};

inline QString data(const char* relative) { return testsupport::dataFile(relative); }

/** Adds the photos and waits for the add to end. */
inline bool addAndWait(const QStringList& paths, int timeoutMs = 60000)
{
    QSignalSpy done(Env::get().controller(), &Controller::SglAddDone);
    if (Env::get().controller()->addPhotos(paths) != 0)
        return false;
    return done.wait(timeoutMs);
}

inline QByteArray fileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1);
}

inline QSize imageSize(const QString& path) { return QImageReader(path).size(); }

#define FLOWS_NEED_DATA()                                          \
    do {                                                           \
        if (!testsupport::haveTestData())                          \
            GTEST_SKIP() << "no test data";                        \
    } while (0)

}  // namespace flows
