/*
 * Turns the naming settings into one number by comparing their exact, case-sensitive texts. The
 * two date lists are parallel, and the position of a date type in its list is added to a base
 * code, so their order is part of the numbering.
 */
#include "config/NamingCode.h"

const QStringList& namingDateTypes()
{
    // Appending a fifth type would break the codes: as a prefix it would give 4 + 4 = 8, already
    // taken by Base with "File name".
    static const QStringList types = {QStringLiteral("DDMMYYYY"), QStringLiteral("MMDDYYYY"),
                                      QStringLiteral("DD_MM_YYYY"), QStringLiteral("MM_DD_YYYY")};
    return types;
}

const QStringList& namingDatePatterns()
{
    static const QStringList patterns = {QStringLiteral("ddMMyyyy"), QStringLiteral("MMddyyyy"),
                                         QStringLiteral("dd_MM_yyyy"), QStringLiteral("MM_dd_yyyy")};
    return patterns;
}

int namingCode(const QString& position, const QString& detailedType, const QString& dateType)
{
    // The index is -1 for an unknown date type, which matters only for "Timestamp" and yields 0
    // there. Suffix with "DD_MM_YYYY" has index 2 and gives 13 + 2 = 15.
    const int date = namingDateTypes().indexOf(dateType);
    if (position == QLatin1String("Prefix")) {
        if (detailedType == QLatin1String("File name")) return 1;
        if (detailedType == QLatin1String("Custom text")) return 2;
        if (detailedType == QLatin1String("Counter")) return 3;
        if (detailedType == QLatin1String("Timestamp")) return date < 0 ? 0 : 4 + date;
    } else if (position == QLatin1String("Base")) {
        if (detailedType == QLatin1String("File name")) return 8;
        if (detailedType == QLatin1String("Counter")) return 9;
    } else if (position == QLatin1String("Suffix")) {
        if (detailedType == QLatin1String("File name")) return 10;
        if (detailedType == QLatin1String("Custom text")) return 11;
        if (detailedType == QLatin1String("Counter")) return 12;
        if (detailedType == QLatin1String("Timestamp")) return date < 0 ? 0 : 13 + date;
    } else if (position == QLatin1String("Letters")) {
        if (detailedType == QLatin1String("Leave as it is")) return 17;
        if (detailedType == QLatin1String("Upper case")) return 18;
        if (detailedType == QLatin1String("Lower case")) return 19;
    }
    return 0;
}
