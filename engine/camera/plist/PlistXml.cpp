// XML property lists: "plist" root, dict/array/string/integer/real/true/false/data/date.
#include "engine/camera/plist/PlistXml.h"

#include <pugixml.hpp>

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <limits>

namespace xkral::Plist {
namespace {

// The text of an element is its first child's value (text or CDATA), else empty.
std::string elementText(const pugi::xml_node& node) {
  return node.first_child().value();
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Leading white space, optional sign, decimal digits up to the first other character.
int64_t parseInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t magnitude = 0;
  bool overflow = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (magnitude > (std::numeric_limits<uint64_t>::max() - digit) / 10) overflow = true;
    else magnitude = magnitude * 10 + digit;
  }
  // Out-of-range numbers saturate, as the C library's conversion does.
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  if (overflow || magnitude > limit) magnitude = limit;
  if (negative) return magnitude == limit ? std::numeric_limits<int64_t>::min() : -int64_t(magnitude);
  return int64_t(magnitude);
}

// Decimal number with "." as the point, whatever the process locale says.
double parseReal(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || !(std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == '.'))
    return 0.0;
  double value = 0.0;
  const auto r = std::from_chars(text.data() + i, text.data() + text.size(), value,
                                 std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone; take what the C library gives (inf or 0), in the
    // classic locale so that "." stays the decimal point.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(0));
    value = strtod_l(std::string(text.data() + i, r.ptr).c_str(), nullptr, classic);
  } else if (r.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

Date parseDate(const std::string& text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // Fields the text does not supply stay 0; anything after the seconds is not used.
  std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &year, &month, &day, &hour, &minute, &second);
  Date date;
  date.set(month, day, year, hour, minute, second);
  return date;
}

Value parseNode(const pugi::xml_node& node, int depth);

Dictionary parseDict(const pugi::xml_node& node, int depth) {
  Dictionary dict;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element || std::string(child.name()) != "key")
      throw Error("Plist: XML dictionary key expected but not found");
    const std::string key = elementText(child);
    child = child.next_sibling();
    if (!child) throw Error("Plist: XML dictionary value expected for key " + key + "but not found");
    if (std::string(child.name()) == "key")
      throw Error("Plist: XML dictionary value expected for key " + key + "but found another key node");
    dict[key] = parseNode(child, depth + 1);
  }
  return dict;
}

Array parseArray(const pugi::xml_node& node, int depth) {
  Array array;
  for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    array.push_back(parseNode(child, depth + 1));
  return array;
}

Value parseNode(const pugi::xml_node& node, int depth) {
  if (depth > kMaxNesting) throw Error("Plist: nesting too deep");
  const std::string name = node.name();
  if (name == "dict") return parseDict(node, depth);
  if (name == "array") return parseArray(node, depth);
  if (name == "string") return elementText(node);
  if (name == "integer") return parseInteger(elementText(node));
  if (name == "real") return parseReal(elementText(node));
  if (name == "false") return false;
  if (name == "true") return true;
  if (name == "data") return decodeBase64(elementText(node));
  if (name == "date") return parseDate(elementText(node));
  throw Error("Plist: XML unknown node type " + name);
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

Data decodeBase64(const std::string& text) {
  Data out;
  out.reserve(text.size() / 4 * 3);
  unsigned group[4];
  int filled = 0;
  for (char c : text) {
    if (c == '=') {
      if (filled == 2) out.push_back(static_cast<unsigned char>(group[0] << 2 | group[1] >> 4));
      if (filled == 3) {
        out.push_back(static_cast<unsigned char>(group[0] << 2 | group[1] >> 4));
        out.push_back(static_cast<unsigned char>((group[1] & 0xF) << 4 | group[2] >> 2));
      }
      return out;
    }
    const int v = base64Value(c);
    if (v < 0) continue;
    group[filled++] = static_cast<unsigned>(v);
    if (filled == 4) {
      out.push_back(static_cast<unsigned char>(group[0] << 2 | group[1] >> 4));
      out.push_back(static_cast<unsigned char>((group[1] & 0xF) << 4 | group[2] >> 2));
      out.push_back(static_cast<unsigned char>((group[2] & 0x3) << 6 | group[3]));
      filled = 0;
    }
  }
  return out;
}

Value parseXml(const char* data, int64_t size) {
  pugi::xml_document doc;
  const pugi::xml_parse_result result = doc.load_buffer(data, static_cast<size_t>(size));
  if (!result) throw Error(std::string("Plist: XML parsed with error ") + result.description());
  const pugi::xml_node root = doc.child("plist");
  // No "plist" element or an empty one gives the empty node, refused as an unknown type.
  return parseNode(root.first_child(), 0);
}

}  // namespace xkral::Plist
