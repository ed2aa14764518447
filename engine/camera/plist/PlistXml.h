#pragma once
// Reader of XML property lists, on pugixml.
#include "engine/camera/plist/Plist.h"

namespace xkral::Plist {

/** Parses an XML property list and returns the value inside its "plist" element. */
Value parseXml(const char* data, int64_t size);

/** Base64 text to bytes; characters outside the alphabet are skipped, the first "=" ends it. */
Data decodeBase64(const std::string& text);

}  // namespace xkral::Plist
