// Date values against the C library's UTC calendar (timegm, gmtime_r): both
// directions, the range ends, and the rejection of dates that do not exist.
#include <ctime>

#include "date_value.h"
#include "fuzz_support.h"

namespace {

// Fields a real date can have, or -1: the reference goes through timegm and
// back, and a date that does not exist comes back changed.
int64_t Reference(const norbeck::CalendarFields& f) {
  if (f.year < 1900 || f.year > 3000 || f.month < 1 || f.month > 12 || f.day < 1 || f.day > 31 ||
      f.hour < 0 || f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 ||
      f.second > 59)
    return -1;
  std::tm tm{};
  tm.tm_year = f.year - 1900;
  tm.tm_mon = f.month - 1;
  tm.tm_mday = f.day;
  tm.tm_hour = f.hour;
  tm.tm_min = f.minute;
  tm.tm_sec = f.second;
  const time_t t = timegm(&tm);
  std::tm back{};
  gmtime_r(&t, &back);
  if (back.tm_year != f.year - 1900 || back.tm_mon != f.month - 1 || back.tm_mday != f.day)
    return -1;
  if (t < 0 || t > 2147483647) return -1;
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in(data, size);
  // Mostly plausible fields, now and then wild ones.
  const uint8_t mode = in.Byte();
  norbeck::CalendarFields f;
  if (mode & 1) {
    f.year = static_cast<int>(in.U32());
    f.month = static_cast<int>(in.U32());
    f.day = static_cast<int>(in.U32());
    f.hour = static_cast<int>(in.U32());
    f.minute = static_cast<int>(in.U32());
    f.second = static_cast<int>(in.U32());
  } else {
    f.year = 1960 + in.Byte() % 90;
    f.month = in.Byte() % 14;
    f.day = in.Byte() % 33;
    f.hour = in.Byte() % 25;
    f.minute = in.Byte() % 61;
    f.second = in.Byte() % 61;
  }
  FUZZ_CHECK(norbeck::DateValueFromFields(f) == Reference(f));

  const int32_t value = static_cast<int32_t>(in.U32());
  int dayOfYear = 0;
  const norbeck::CalendarFields g = norbeck::FieldsFromDateValue(value, &dayOfYear);
  const time_t t = value < 0 ? 0 : value;
  std::tm tm{};
  gmtime_r(&t, &tm);
  FUZZ_CHECK(g.year == tm.tm_year + 1900 && g.month == tm.tm_mon + 1 && g.day == tm.tm_mday &&
             g.hour == tm.tm_hour && g.minute == tm.tm_min && g.second == tm.tm_sec);
  FUZZ_CHECK(dayOfYear == tm.tm_yday + 1);
  if (value >= 0) FUZZ_CHECK(norbeck::DateValueFromFields(g) == value);
  return 0;
}
