#pragma once
// The naming code (0 to 19) of the output settings: one number for the naming position
// ("Prefix", "Base", "Suffix", "Letters"), the setting DetailedType and, for a timestamp,
// the setting DateType. The output settings view reports it; the export names files by it.
#include <QString>
#include <QStringList>

/** The naming code of a position, a DetailedType and a DateType; 0 for "None" or a value
 *  that does not belong to the position. */
int namingCode(const QString& position, const QString& detailedType, const QString& dateType);

/** The DateType values in code order: "DDMMYYYY", "MMDDYYYY", "DD_MM_YYYY", "MM_DD_YYYY". */
const QStringList& namingDateTypes();
/** The date pattern of each DateType, in the same order ("ddMMyyyy", ...). */
const QStringList& namingDatePatterns();
