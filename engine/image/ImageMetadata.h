#pragma once
// Image sources hold the metadata record of an opened file by shared pointer only, so this
// floor needs no more than its name. The record itself (the camera metadata record and the
// file's Exif data) is engine/camera/metadata/ImageMetadata.h, with the camera's readers.
#include <memory>

namespace xkral {

struct ImageMetadata;
using ImageMetadataPtr = std::shared_ptr<ImageMetadata>;

}  // namespace xkral
