#pragma once
// One installed file to replace, as the update descriptor selects it.
#include <QList>
#include <QString>

struct PatchFileEntry
{
    QString url;     // the replacement's address, as written
    QString path;    // the installed file, expanded and in native separators
    QString value;   // a dotted version or an MD5 digest
    QString type;    // "Version" or "MD5"
};

using PatchFileList = QList<PatchFileEntry>;

/** What the descriptor reader needs of the patch check. */
struct PatchRuleContext
{
    QString brand;
    QString appId;
    QString version;
    QString logPath;
    QString programDir;   // native separators, ending with the separator
    bool requireRelease = false;   // a descriptor without "release" is refused
};
