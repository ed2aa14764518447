// skingen: draws the program's skin folder and its built-in pictures.
//   skingen --skin <Skin folder> --builtin <folder for the resource pictures>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include "Skin.h"

int main(int argc, char** argv)
{
    // Drawing needs fonts but no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;  // a private run-time folder when the build has none
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtime.isValid())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption skin(QStringLiteral("skin"), QStringLiteral("Skin folder to write."),
                                  QStringLiteral("dir"));
    const QCommandLineOption builtin(QStringLiteral("builtin"),
                                     QStringLiteral("Folder for the built-in pictures."),
                                     QStringLiteral("dir"));
    parser.addOption(skin);
    parser.addOption(builtin);
    parser.process(app);

    QTextStream err(stderr);
    QString error;
    if (parser.isSet(skin) && !skingen::writeSkin(parser.value(skin), &error)) {
        err << "skingen: " << error << "\n";
        return 1;
    }
    if (parser.isSet(builtin) && !skingen::writeBuiltin(parser.value(builtin), &error)) {
        err << "skingen: " << error << "\n";
        return 1;
    }
    return 0;
}
