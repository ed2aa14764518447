#pragma once
// Names under which one camera body is sold ("Canon EOS 550D", "Canon EOS Rebel T2i", ...).
#include <string>
#include <vector>

namespace xkral {

/** Ordered groups of full camera names (make, one blank, model) in display case; the order
 *  inside a group is the order in which the profile files of its members are tried.
 *  Built at library load, never changed: read without a lock. */
extern const std::vector<std::vector<std::string>> CameraAliasGroups;

}  // namespace xkral
