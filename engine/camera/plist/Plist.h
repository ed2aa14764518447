#pragma once
// Property lists (XML or binary "bplist00") read into boost::any values.
#include <boost/any.hpp>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace xkral::Plist {

/** One property-list value: exactly one of Dictionary, Array, std::string, int64_t,
 *  double, bool, Date or Data. Take it out with boost::any_cast to that exact type. */
using Value = boost::any;
using Dictionary = std::map<std::string, Value>;
using Array = std::vector<Value>;
using Data = std::vector<unsigned char>;

/** A point in time: whole seconds since 1970-01-01T00:00:00Z, always UTC. */
struct Date {
  int64_t seconds = 0;
  /** Stores the given fields read as UTC; fields out of range are normalised
   *  (month 13 is January of the next year). Throws Error for dates before 1970. */
  void set(int month, int day, int year, int hour, int minute, int second);
};

/** The readers' failure; the message is one of the fixed texts of the readers. */
class Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/** Containers nested deeper than this are refused ("Plist: nesting too deep"). */
constexpr int kMaxNesting = 256;

/** Reads the file at `path` (opened as given, binary); its root must be a dictionary.
 *  Throws Error("Can't open file.") when the file cannot be opened, boost::bad_any_cast
 *  for another root type. `out` is replaced only on success. */
void readFile(const std::string& path, Dictionary& out);
/** Reads the stream from its beginning; the root must be a dictionary (else bad_any_cast). */
void readStream(std::istream& in, Dictionary& out);
/** Reads the bytes from the stream's position to its end, from the stream's beginning.
 *  Throws Error("Can't read zero length data") for an empty rest. */
void readData(std::istream& in, Value& out);
/** Parses a whole document: binary when it starts with "bplist00", XML otherwise.
 *  Throws Error("Plist: Empty plist data") for a null or empty buffer. */
void parse(const char* data, int64_t size, Value& out);

}  // namespace xkral::Plist
