// engine/opencl/OpenCLVendors.h: whether the installed OpenCL run times could offer a GPU,
// decided from the loader's vendor files without loading any of them.
//
// Listing the platforms makes the ICD loader load every installed run time. PoCL, the CPU run
// time Debian installs, brings LLVM and Clang with it: some 60 MB resident for a device the
// GPU-only rule never takes. When every vendor file names a run time that can only offer CPU
// devices, the device list is known to be empty and the listing is skipped.
#pragma once

#include <string>

namespace xkral {

/** True unless every vendor file ("*.icd") in vendorFolder names PoCL and PoCL's device
 *  modules in pocl/ beside libraryFolder are CPU drivers only. A folder that cannot be read,
 *  a vendor file that cannot be read or names another run time, or a PoCL whose modules
 *  cannot be listed all give true: the platforms are then listed as usual. */
bool vendorsMayOfferGpu(const std::string& vendorFolder, const std::string& libraryFolder);

/** vendorsMayOfferGpu for the running loader: its vendor folder ("/etc/OpenCL/vendors"; true
 *  whenever a loader variable names other vendors) and the folder the loader was loaded from. */
bool installedVendorsMayOfferGpu();

}  // namespace xkral
