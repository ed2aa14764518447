#pragma once
// What a ProcessorHandle points to inside the engine.
#include <memory>

namespace xkral {
class Image;
}

/** One opened photo; made with new by Vexel_open_handle, deleted by Vexel_close_handle. */
struct Vexel_Handle {
  std::shared_ptr<xkral::Image> image;
  bool isRaw = false;  // the kind the open took the file for
};
