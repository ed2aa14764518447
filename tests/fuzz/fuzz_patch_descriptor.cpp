// The update descriptor, read against an empty program folder, with one patch host so the
// entries are evaluated rather than refused for their addresses.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "services/update/PatchDescriptorReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PatchRuleContext context{QStringLiteral("Norvale"), QStringLiteral("LUMARIS"), QStringLiteral("1.0.0.0"),
                             QString(), QStringLiteral("/nonexistent/lumaris-fuzz/")};
    PatchDescriptorReader reader(context, {QStringLiteral("update.example.invalid")});
    PatchFileList patches;
    reader.readDescriptorData(patches, QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    for (const PatchFileEntry& e : patches)
        if (!e.path.startsWith(QStringLiteral("/nonexistent/lumaris-fuzz/")))
            __builtin_trap();   // an entry outside the program folder
    return 0;
}
