#pragma once
// Turns workbook serial numbers (days counted from the date system's epoch, the time as the fraction)
// into date-times, times and durations, in the 1900 or the 1904 date system. Stateless.
// Lower-case name: free functions, no class to name the file after.
#include "files/RawValue.h"
#include "files/XlsxCellStyles.h"

// A number whose kind is a date, time or duration becomes that value; a number that no such value can
// hold (not finite, a negative time, a date before 0001-01-01 or after 9999-12-31) stays the double it was.
// In the 1900 system serial 1 is 1900-01-01 and serial 60 is the fictitious 1900-02-29, given as
// 1900-02-28, and a date serial from 0 up to 1 has no date: it gives its time of day. A negative date
// serial counts days back from 1899-12-30 as LibreOffice does (-18079 is 1850-07-01), or in the 1904
// system back from 1904-01-01; its time of day runs forward from the start of that day.
// Date-times are rounded to the millisecond (serials of that size hold no finer digits); times and
// durations to the microsecond.
RawValue serial_value(double serial, NumberKind kind, bool date1904);

// The value of an ISO 8601 text, as cells of type "d" (Strict Open XML saves) hold them, given as the same
// value that the serial of the same cell gives: a date or date-time ("2024-03-09", "2024-03-09T10:20:30.5"),
// a time of day ("10:59:59.9999999999984025"), or a duration ("PT0H11M0.000S", "-P1DT2H"). Fractions of a
// second are rounded to the microsecond and carry into the seconds, minutes and day. The system's day 0
// (1899-12-31, or 1904-01-01 with a time format) gives the time of day, and 1900-02-29 the 1900-02-28, as
// their serials do. A text that is none of these, or names a moment no value can hold, stays the text.
RawValue iso_value(std::string_view text, NumberKind kind, bool date1904);
