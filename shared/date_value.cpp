/*
 * Converts between calendar fields and seconds since 1970-01-01 by summing whole years, then whole
 * months, then days and time of day; the reverse conversion peels years and months off the same
 * way.
 */
#include "date_value.h"

namespace norbeck {

static bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

static int DaysInMonth(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

int32_t DateValueFromFields(const CalendarFields& f) {
  if (f.year < 1970 || f.year > 2038 || f.month < 1 || f.month > 12 ||
      f.day < 1 || f.day > DaysInMonth(f.year, f.month) || f.hour < 0 ||
      f.hour > 23 || f.minute < 0 || f.minute > 59 || f.second < 0 ||
      f.second > 59)
    return -1;
  int64_t days = 0;
  for (int y = 1970; y < f.year; ++y) days += IsLeap(y) ? 366 : 365;
  for (int m = 1; m < f.month; ++m) days += DaysInMonth(f.year, m);
  days += f.day - 1;
  int64_t seconds = days * 86400 + f.hour * 3600 + f.minute * 60 + f.second;
  // 2038-01-19 03:14:07 is exactly INT32_MAX, so any later time in 2038 passes the field checks
  // and is refused here.
  if (seconds > INT32_MAX) return -1;
  return static_cast<int32_t>(seconds);
}

CalendarFields FieldsFromDateValue(int32_t value, int* dayOfYear) {
  CalendarFields f{1970, 1, 1, 0, 0, 0};
  if (value < 0) value = 0;
  int64_t days = value / 86400;
  int32_t rest = value % 86400;
  f.hour = rest / 3600;
  f.minute = rest % 3600 / 60;
  f.second = rest % 60;
  while (days >= (IsLeap(f.year) ? 366 : 365)) days -= IsLeap(f.year++) ? 366 : 365;
  if (dayOfYear) *dayOfYear = static_cast<int>(days) + 1;
  while (days >= DaysInMonth(f.year, f.month)) days -= DaysInMonth(f.year, f.month++);
  f.day = static_cast<int>(days) + 1;
  return f;
}

}  // namespace norbeck
