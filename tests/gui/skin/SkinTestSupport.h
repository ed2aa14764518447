#pragma once
// Helpers of the skin tests: the generated skin, scratch skin roots, scaled managers.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <memory>

#include "gui/skin/SkinManager.h"

namespace skintest {

inline QString generatedSkinRoot() { return QStringLiteral(LUMARIS_PROGRAM_DIR "/Skin"); }

inline EditionKey builtInEdition()
{
    return EditionKey{QStringLiteral("Win"), QStringLiteral("Norvale"), QStringLiteral("ml"),
                      QStringLiteral("KQ")};
}

inline QStringList skinNames() { return {QStringLiteral("Style1"), QStringLiteral("Style2")}; }

// A manager whose scale is set as a display of that scale would set it.
inline std::unique_ptr<SkinManager> managerAtScale(double scale)
{
    auto m = std::make_unique<SkinManager>();
    m->initScaleFor(int(1920 * scale), int(1080 * scale), 96.0, nullptr, nullptr);
    return m;
}

// Copies the generated skin folder into dest (a scratch folder the test may damage).
inline bool copySkin(const QString& dest)
{
    const QDir src(generatedSkinRoot());
    QDirIterator it(src.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = dest + QLatin1Char('/') + src.relativeFilePath(from);
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!QFile::copy(from, to))
            return false;
    }
    return true;
}

inline bool writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

}  // namespace skintest
