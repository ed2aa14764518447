/*
 * Chooses the pattern by the position word: part "Trip" and file "IMG1" give "Trip_IMG1" for
 * Prefix, "IMG1_Trip" for Suffix and "Trip" for Base, after the example word. A single arg() call
 * fills each pattern, so a "%1" typed into the part stays as typed.
 */
#include "views/dialogs/OutputNamingExample.h"

QString namingExampleText(const QString& position, const QString& example, const QString& fileName,
                          const QString& part)
{
    if (position == QLatin1String("Prefix"))
        return QStringLiteral("%1: %2_%3").arg(example, part, fileName);
    if (position == QLatin1String("Base"))
        return QStringLiteral("%1: %2").arg(example, part);
    if (position == QLatin1String("Suffix"))
        return QStringLiteral("%1: %2_%3").arg(example, fileName, part);
    return QString();
}
