/*
 * Keeps one process-wide services pointer, atomic so threads can swap and read it; null falls back
 * to the do-nothing object.
 */
#include "services/ServiceSeam.h"

#include <atomic>

namespace {

ServiceSeam& doNothing()
{
    static ServiceSeam seam;
    return seam;
}

std::atomic<ServiceSeam*> installed{nullptr};

}  // namespace

ServiceSeam& serviceSeam()
{
    ServiceSeam* seam = installed.load();
    return seam ? *seam : doNothing();
}

void setServiceSeam(ServiceSeam* seam)
{
    installed.store(seam);
}
