// Plist::Date: calendar fields read as UTC, through the platform's time conversions.
#include "engine/camera/plist/Plist.h"

#include <ctime>

namespace xkral::Plist {

void Date::set(int month, int day, int year, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_sec = second;
  fields.tm_min = minute;
  fields.tm_hour = hour;
  fields.tm_mday = day;
  fields.tm_mon = month - 1;
  fields.tm_year = year - 1900;
  fields.tm_isdst = 0;
  // mktime reads the fields as local time and normalises them (month 13 -> next January).
  const std::time_t t1 = std::mktime(&fields);
  seconds = t1;
  if (t1 < -1) throw Error("Plist::Date::set() date invalid");
  // Undo the local zone: t1 shifted by the zone's offset at t1 gives the fields as UTC.
  std::tm utc{};
  gmtime_r(&t1, &utc);
  utc.tm_isdst = 0;
  const std::time_t t2 = std::mktime(&utc);
  seconds = 2 * int64_t(t1) - int64_t(t2);
}

}  // namespace xkral::Plist
