#pragma once
// Helpers of the property-list tests: a canonical text of a value, a binary-document
// builder for hand-made objects, and Python's plistlib for writing real fixtures.
#include "engine/camera/plist/Plist.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace plisttest {

using xkral::Plist::Value;

// {k:v,...} [a,...] "text" i:N r:X true/false d:N x:hex
inline std::string describe(const Value& v) {
  namespace P = xkral::Plist;
  std::ostringstream out;
  if (auto* d = boost::any_cast<P::Dictionary>(&v)) {
    out << '{';
    bool first = true;
    for (const auto& [k, e] : *d) {
      out << (first ? "" : ",") << k << ':' << describe(e);
      first = false;
    }
    out << '}';
  } else if (auto* a = boost::any_cast<P::Array>(&v)) {
    out << '[';
    for (size_t i = 0; i < a->size(); ++i) out << (i ? "," : "") << describe((*a)[i]);
    out << ']';
  } else if (auto* s = boost::any_cast<std::string>(&v)) {
    out << '"' << *s << '"';
  } else if (auto* i = boost::any_cast<int64_t>(&v)) {
    out << "i:" << *i;
  } else if (auto* r = boost::any_cast<double>(&v)) {
    out << "r:" << *r;
  } else if (auto* b = boost::any_cast<bool>(&v)) {
    out << (*b ? "true" : "false");
  } else if (auto* t = boost::any_cast<P::Date>(&v)) {
    out << "d:" << t->seconds;
  } else if (auto* x = boost::any_cast<P::Data>(&v)) {
    out << "x:";
    char hex[3];
    for (unsigned char c : *x) {
      std::snprintf(hex, sizeof hex, "%02x", c);
      out << hex;
    }
  } else {
    out << "?" << v.type().name();
  }
  return out.str();
}

using Bytes = std::vector<uint8_t>;

// A binary document: "bplist00", the objects in order, an offset table of `offsetWidth`
// bytes per entry and the trailer. Object k is objects[k].
inline Bytes makeBplist(const std::vector<Bytes>& objects, int offsetWidth = 1, int refWidth = 1,
                        uint64_t topObject = 0) {
  Bytes doc = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
  std::vector<uint64_t> offsets;
  for (const Bytes& o : objects) {
    offsets.push_back(doc.size());
    doc.insert(doc.end(), o.begin(), o.end());
  }
  const uint64_t tablePos = doc.size();
  for (uint64_t off : offsets)
    for (int b = offsetWidth - 1; b >= 0; --b) doc.push_back(uint8_t(off >> (8 * b)));
  Bytes trailer(32, 0);
  trailer[6] = uint8_t(offsetWidth);
  trailer[7] = uint8_t(refWidth);
  for (int b = 0; b < 8; ++b) {
    trailer[8 + b] = uint8_t(uint64_t(objects.size()) >> (8 * (7 - b)));
    trailer[16 + b] = uint8_t(topObject >> (8 * (7 - b)));
    trailer[24 + b] = uint8_t(tablePos >> (8 * (7 - b)));
  }
  doc.insert(doc.end(), trailer.begin(), trailer.end());
  return doc;
}

inline Value parseBytes(const Bytes& doc) {
  Value v;
  xkral::Plist::parse(reinterpret_cast<const char*>(doc.data()), int64_t(doc.size()), v);
  return v;
}

inline Value parseText(const std::string& doc) {
  Value v;
  xkral::Plist::parse(doc.data(), int64_t(doc.size()), v);
  return v;
}

// Writes `pythonValue` (a Python expression) with plistlib to `path` in the given format
// ("FMT_XML" or "FMT_BINARY"); returns false when python3 is not usable.
inline bool writeWithPlistlib(const std::string& path, const std::string& pythonValue,
                              const std::string& format) {
  const std::string script = path + ".py";
  {
    std::ofstream py(script);
    py << "import plistlib, datetime, sys\n"
       << "value = " << pythonValue << "\n"
       << "with open(sys.argv[1], 'wb') as f:\n"
       << "    plistlib.dump(value, f, fmt=plistlib." << format << ", sort_keys=False)\n";
  }
  const std::string cmd = "python3 '" + script + "' '" + path + "'";
  const bool ok = std::system(cmd.c_str()) == 0;
  std::remove(script.c_str());
  return ok;
}

}  // namespace plisttest
