#include "common/GraphicsDriversAtExit.h"

#include <QCoreApplication>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMARIS_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define LUMARIS_LEAK_CHECKED 1
#endif

#ifdef LUMARIS_LEAK_CHECKED
#include <cstring>
#include <dlfcn.h>
#include <link.h>

namespace {

int pinDriver(dl_phdr_info* info, size_t, void*)
{
    // Already loaded (RTLD_NOLOAD): the new reference only makes it permanent.
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/dri/"))
        dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

// Runs in the application object's destructor, before the display connection is closed.
void pinLoadedDrivers()
{
    dl_iterate_phdr(pinDriver, nullptr);
}

}  // namespace

void keepGraphicsDriversAtExit()
{
    qAddPostRoutine(pinLoadedDrivers);
}
#else
void keepGraphicsDriversAtExit() {}
#endif
