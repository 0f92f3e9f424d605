#pragma once
// Turns workbook serial numbers (days counted from the date system's epoch, the time as the fraction)
// into date-times, times and durations, in the 1900 or the 1904 date system. Stateless.
#include "files/DataCleaner.h"
#include "files/XlsxStyles.h"

// A number whose kind is a date, time or duration becomes that value; a number that no such value can
// hold (not finite, a negative time, a date before 0001-01-01 or after 9999-12-31) stays the double it was.
// In the 1900 system serial 1 is 1900-01-01 and serial 60 is the fictitious 1900-02-29, given as
// 1900-02-28, and a date serial from 0 up to 1 has no date: it gives its time of day. A negative date
// serial counts days back from 1899-12-30 as LibreOffice does (-18079 is 1850-07-01), or in the 1904
// system back from 1904-01-01; its time of day runs forward from the start of that day.
// Date-times are rounded to the millisecond (serials of that size hold no finer digits); times and
// durations to the microsecond.
RawValue serial_value(double serial, NumberKind kind, bool date1904);
