// Date values: signed 32-bit seconds from 1970-01-01 00:00:00 to a local
// wall-clock time counted as if it were UTC. Pure arithmetic, no time zones.
#pragma once
#include <cstdint>

namespace norbeck {

struct CalendarFields {
  int year;    // e.g. 2023
  int month;   // 1..12
  int day;     // 1..31
  int hour;    // 0..23
  int minute;  // 0..59
  int second;  // 0..59
};

// -1 for a date outside 1970-01-01 00:00:00 .. 2038-01-19 03:14:07, or for
// fields that name no real date.
int32_t DateValueFromFields(const CalendarFields& f);

// Breaks a non-negative date value into calendar fields (as UTC).
// dayOfYear is 1 for 1 January.
CalendarFields FieldsFromDateValue(int32_t value, int* dayOfYear = nullptr);

}  // namespace norbeck
