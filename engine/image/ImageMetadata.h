#pragma once
// The metadata record of an opened file (the camera metadata record and the file's Exif data)
// lives with the camera metadata readers; image sources hold it by shared pointer.
#include "engine/camera/metadata/ImageMetadata.h"
