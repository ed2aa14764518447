// One start of a single-instance program, for the tests: the first start prints
// "primary" and then every message it receives; a later start prints "sent" or
// "not sent". "--quit-after N" ends the first start after N messages.
#include "app/SingleApplication.h"
#include "common/GraphicsDriversAtExit.h"

#include <cstdio>

Q_COREAPP_STARTUP_FUNCTION(keepGraphicsDriversAtExit)

int main(int argc, char** argv)
{
    const QString id = QString::fromLocal8Bit(argc > 1 ? argv[1] : "probe");
    SingleApplication app(id, argc, argv);
    const QStringList args = app.arguments();
    if (!app.lockProblem().isEmpty()) {
        std::printf("lock problem:%s\n", qPrintable(app.lockProblem()));
        return 1;
    }
    if (app.isRunning()) {
        const bool sent = app.sendMessage(args.mid(2).join(QLatin1Char('\n')), 5000);
        std::printf("%s\n", sent ? "sent" : "not sent");
        return 0;
    }
    int left = 1;
    const int at = args.indexOf(QStringLiteral("--quit-after"));
    if (at > 0 && at + 1 < args.size())
        left = args.at(at + 1).toInt();
    QObject::connect(&app, &SingleApplication::messageReceived, [&left](const QString& message) {
        std::printf("message:%s\n", qPrintable(QString(message).replace(QLatin1Char('\n'), QLatin1Char('|'))));
        std::fflush(stdout);
        if (--left <= 0)
            QCoreApplication::quit();
    });
    std::printf("primary\n");
    std::fflush(stdout);
    return app.exec();
}
