#pragma once
// The example line of the output settings: where the naming position puts the part it adds
// beside the photo's name, the order the export names files in (controller/OutputNaming).
#include <QString>

/** "<example>: <part>_<fileName>" for "Prefix", "<example>: <fileName>_<part>" for "Suffix",
 *  "<example>: <part>" for "Base"; empty for any other position, which shows no part. */
QString namingExampleText(const QString& position, const QString& example, const QString& fileName,
                          const QString& part);
