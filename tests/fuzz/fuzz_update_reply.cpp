// The update service's XML reply, parsed as the update query does.
#include <cstddef>
#include <cstdint>

#include "services/update/RegApi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool configured = [] {
        RegSetConfig("1.0.0.0", "en");
        return true;
    }();
    (void)configured;
    RegParseUpdateReply(reinterpret_cast<const char*>(data), static_cast<unsigned long>(size));
    for (int i = -1; i < 4; ++i)
        RegUpdateInfo(i);
    return 0;
}
