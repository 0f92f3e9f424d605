/*
 * Checks the small helpers that the XLSX reader is built on. classify_format_code and
 * builtin_format_kind sort a number format into number, date-time, time or duration. serial_value
 * and iso_value turn a stored serial or ISO text into a value for that kind and date system, and
 * the test reads it back through DataCleaner::text_form. decode_escapes undoes _xHHHH_ escapes,
 * and resolve_target joins a relationship target to the part that names it. Each test runs a table
 * of cases under SCOPED_TRACE, so a failure names its input.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "files/DataCleaner.h"
#include "files/XlsxCellStyles.h"
#include "files/XlsxStringItem.h"
#include "files/xlsx_dates.h"
#include "files/xlsx_workbook.h"

namespace {

// Names each NumberKind so that EXPECT_STREQ prints a readable mismatch instead of an enum's
// integer. "?" covers a value that none of the four cases matches.
const char* kind_name(NumberKind k) {
  switch (k) {
    case NumberKind::kNumber:
      return "number";
    case NumberKind::kDateTime:
      return "date-time";
    case NumberKind::kTime:
      return "time";
    case NumberKind::kDuration:
      return "duration";
  }
  return "?";
}

TEST(XlsxFormats, FormatCodes) {
  struct Case {
    const char* code;
    NumberKind kind;
  };
  // Quoted text, backslash escapes, colour tags and locale tags may hold letters that look like
  // date parts, yet the format stays a number: "\"h\"0" and "0\\d" are numbers. An hour or minute
  // in brackets ([h], [mm], [HH]) makes a duration. Hours, minutes or seconds with no day, month
  // or year make a time. A day, month or year in any section makes a date-time, even before ";@".
  const std::vector<Case> cases = {
      {"General", NumberKind::kNumber},
      {"0.00", NumberKind::kNumber},
      {"#,##0.00 ;[Red]-#,##0.00", NumberKind::kNumber},
      {"0.00E+00", NumberKind::kNumber},
      {"@", NumberKind::kNumber},
      {"\"TRUE\";\"TRUE\";\"FALSE\"", NumberKind::kNumber},
      {"[$R$-416] #,##0.00", NumberKind::kNumber},
      {"0.0 \"dias\"", NumberKind::kNumber},
      {"0\\d", NumberKind::kNumber},
      {"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", NumberKind::kNumber},
      {"dd/mm/yyyy", NumberKind::kDateTime},
      {"DD/MM/YYYY", NumberKind::kDateTime},
      {"mmm-yy", NumberKind::kDateTime},
      {"yyyy-mm-dd hh:mm:ss", NumberKind::kDateTime},
      {"[$-F800]dddd, mmmm dd, yyyy", NumberKind::kDateTime},
      {"dd\"/\"mm\"/\"yyyy\" às \"hh:mm", NumberKind::kDateTime},
      {"[Red]m/d/yy;@", NumberKind::kDateTime},
      {"hh:mm:ss", NumberKind::kTime},
      {"h:mm AM/PM", NumberKind::kTime},
      {"h:mm a/p", NumberKind::kTime},
      {"mm:ss.0", NumberKind::kTime},
      {"[$-416]hh:mm", NumberKind::kTime},
      {"[h]:mm:ss", NumberKind::kDuration},
      {"[mm]:ss", NumberKind::kDuration},
      {"[HH]:MM", NumberKind::kDuration},
      {"\"h\"0", NumberKind::kNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_STREQ(kind_name(classify_format_code(c.code)), kind_name(c.kind));
  }
}

TEST(XlsxFormats, BuiltInIds) {
  // Ids are looked up without a format code. 14 to 17 and 22 are date-times, 18 to 21 and 45 and
  // 47 are times, and 46 is a duration. The other ids shown, including 164, which lies past the
  // built-in range, give a plain number.
  const std::vector<std::pair<int, NumberKind>> cases = {
      {0, NumberKind::kNumber},    {2, NumberKind::kNumber},   {13, NumberKind::kNumber},   {14, NumberKind::kDateTime},
      {17, NumberKind::kDateTime}, {18, NumberKind::kTime},    {21, NumberKind::kTime},     {22, NumberKind::kDateTime},
      {37, NumberKind::kNumber},   {45, NumberKind::kTime},    {46, NumberKind::kDuration}, {47, NumberKind::kTime},
      {49, NumberKind::kNumber},   {164, NumberKind::kNumber},
  };
  for (const auto& [id, kind] : cases) {
    SCOPED_TRACE(id);
    EXPECT_STREQ(kind_name(builtin_format_kind(id)), kind_name(kind));
  }
}

TEST(XlsxDates, SerialsInBothDateSystems) {
  struct Case {
    double serial;
    NumberKind kind;
    bool date1904;
    std::string text;  // text form of the value
  };
  // In the 1900 system, serial 60 stands for the day 1900-02-29, which does not exist, and it
  // prints as 02-28 like 59. 61 is 03-01. The 1904 system starts at 0 = 1904-01-01, so its 43538
  // is the 1900 system's 45000, which is 1462 days later. A date-time serial below 1 in the 1900
  // system prints as a time alone, but in the 1904 system it keeps its date. Durations print as
  // days then H:MM:SS: 0.0625 day is 1.5 h, giving "1:30:00", and -1/24 gives "-1 day, 23:00:00".
  // Serials below 0 count back from 1899-12-30, so -693593 reaches 0001-01-01.
  const std::vector<Case> cases = {
      {1, NumberKind::kDateTime, false, "1900-01-01 00:00:00"},
      {59, NumberKind::kDateTime, false, "1900-02-28 00:00:00"},
      {60, NumberKind::kDateTime, false, "1900-02-28 00:00:00"},
      {60.5, NumberKind::kDateTime, false, "1900-02-28 12:00:00"},
      {61, NumberKind::kDateTime, false, "1900-03-01 00:00:00"},
      {45000, NumberKind::kDateTime, false, "2023-03-15 00:00:00"},
      {45000.524259259262, NumberKind::kDateTime, false, "2023-03-15 12:34:56"},
      {45000.5242592593, NumberKind::kDateTime, false, "2023-03-15 12:34:56"},  // 15 digits
      {45000.999999999, NumberKind::kDateTime, false, "2023-03-16 00:00:00"},
      {45000.25, NumberKind::kTime, false, "2023-03-15 06:00:00"},
      {2958465.5, NumberKind::kDateTime, false, "9999-12-31 12:00:00"},
      {0, NumberKind::kDateTime, true, "1904-01-01 00:00:00"},
      {43538, NumberKind::kDateTime, true, "2023-03-15 00:00:00"},
      {0.5, NumberKind::kTime, false, "12:00:00"},
      {0.5, NumberKind::kDateTime, false, "12:00:00"},
      {0.5, NumberKind::kTime, true, "12:00:00"},
      {0.5, NumberKind::kDateTime, true, "1904-01-01 12:00:00"},
      {0.416678240740741, NumberKind::kTime, false, "10:00:01"},
      {0.0000000115740740740741, NumberKind::kTime, false, "00:00:00.001000"},
      {0.99999999999999, NumberKind::kTime, false, "23:59:59.999999"},
      {1.5, NumberKind::kDuration, false, "1 day, 12:00:00"},
      {0.0625, NumberKind::kDuration, false, "1:30:00"},
      {-1.0 / 24, NumberKind::kDuration, false, "-1 day, 23:00:00"},
      {3.25, NumberKind::kDuration, true, "3 days, 6:00:00"},
      // Before 1900, as LibreOffice writes it: days back from 1899-12-30, the time running forward.
      {-18079, NumberKind::kDateTime, false, "1850-07-01 00:00:00"},
      {-18078.75, NumberKind::kDateTime, false, "1850-07-01 06:00:00"},
      {-1, NumberKind::kDateTime, false, "1899-12-29 00:00:00"},
      {-0.25, NumberKind::kDateTime, false, "1899-12-29 18:00:00"},
      {-0.000000001, NumberKind::kDateTime, false, "1899-12-30 00:00:00"},
      {-693593, NumberKind::kDateTime, false, "0001-01-01 00:00:00"},
      {-1, NumberKind::kDateTime, true, "1903-12-31 00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.serial) + " " + kind_name(c.kind) + (c.date1904 ? " 1904" : " 1900"));
    // Every case must come out as something other than a double. A serial that silently stays a
    // number therefore fails here, even before its text is compared.
    const RawValue v = serial_value(c.serial, c.kind, c.date1904);
    EXPECT_FALSE(std::holds_alternative<double>(v));
    EXPECT_EQ(DataCleaner::text_form(v), c.text);
  }
}

TEST(XlsxDates, NumbersNoDateCanHoldStayNumbers) {
  // Each of these stays a double. -693593.5 falls before 0001-01-01, and 2958466 falls after
  // 9999-12-31. A negative time has no clock reading, and NaN and infinity hold no date. A kNumber
  // kind is never converted, whatever its value.
  const std::vector<std::pair<double, NumberKind>> cases = {
      {-693593.5, NumberKind::kDateTime},
      {-1e300, NumberKind::kDateTime},
      {-0.5, NumberKind::kTime},
      {2958466, NumberKind::kDateTime},
      {std::numeric_limits<double>::quiet_NaN(), NumberKind::kDateTime},
      {std::numeric_limits<double>::infinity(), NumberKind::kDuration},
      {1e300, NumberKind::kDuration},
      {45000.5, NumberKind::kNumber},
  };
  for (const auto& [serial, kind] : cases) {
    SCOPED_TRACE(std::to_string(serial) + " " + kind_name(kind));
    EXPECT_TRUE(std::holds_alternative<double>(serial_value(serial, kind, false)));
  }
}

// A Strict save holds ISO texts where a transitional save holds serials: both give the same value.
TEST(XlsxDates, IsoTextsGiveWhatTheirSerialsGive) {
  struct Case {
    std::string iso;
    NumberKind kind;
    bool date1904;
    std::optional<double> serial;  // the transitional save of the same cell
    std::string text;              // text form of both values
  };
  // Each ISO text is checked against the serial that a transitional save writes for the same cell,
  // so both paths must round alike. For example, 10:59:59.9999999999984025 and 11/24 both give
  // 11:00:00. P1W2DT3H4M5.5S adds 7 + 2 days to give "9 days, 3:04:05.500000". A text that no
  // value can hold comes back unchanged. This covers a year or month part, an empty "PT",
  // 100,000,000 days, 2024-02-30, hour 24 and an offset other than Z.
  const std::vector<Case> cases = {
      {"10:59:59.9999999999984025", NumberKind::kTime, false, 11.0 / 24, "11:00:00"},
      {"1899-12-31T15:59:59.9999999999984025", NumberKind::kTime, false, 16.0 / 24, "16:00:00"},
      {"2024-03-09T10:20:59.9999998", NumberKind::kDateTime, false, 45360.43125, "2024-03-09 10:21:00"},
      {"2023-03-15T23:59:59.9999996", NumberKind::kDateTime, false, 45000.999999999, "2023-03-16 00:00:00"},
      {"2024-03-09T10:20:30.5", NumberKind::kDateTime, false, std::nullopt, "2024-03-09 10:20:30.500000"},
      {"2024-03-09T10:20:30.1234565Z", NumberKind::kDateTime, false, std::nullopt, "2024-03-09 10:20:30.123457"},
      {"2024-03-09", NumberKind::kDateTime, false, 45360, "2024-03-09 00:00:00"},
      {"1899-12-31T00:00:00", NumberKind::kDateTime, false, 0, "00:00:00"},
      {"1900-02-29T12:00:00", NumberKind::kDateTime, false, 60.5, "1900-02-28 12:00:00"},
      {"1904-01-01T12:00:00", NumberKind::kDateTime, true, 0.5, "1904-01-01 12:00:00"},
      {"1904-01-01T12:00:00", NumberKind::kTime, true, 0.5, "12:00:00"},
      {"23:59:59.9999999", NumberKind::kTime, false, 0.99999999999999, "23:59:59.999999"},
      {"PT0H11M0.000S", NumberKind::kDuration, false, 11.0 / 1440, "0:11:00"},
      {"PT36H0M0.000S", NumberKind::kDuration, false, 1.5, "1 day, 12:00:00"},
      {"-PT1H", NumberKind::kDuration, false, -1.0 / 24, "-1 day, 23:00:00"},
      {"PT0H0M59.9999996S", NumberKind::kDuration, false, 1.0 / 1440, "0:01:00"},
      {"P1W2DT3H4M5.5S", NumberKind::kDuration, false, std::nullopt, "9 days, 3:04:05.500000"},
      {"P0Y0M1D", NumberKind::kNumber, false, std::nullopt, "1 day, 0:00:00"},
      // No value holds these: the text stays as written.
      {"P1Y", NumberKind::kDuration, false, std::nullopt, "P1Y"},
      {"PT", NumberKind::kDuration, false, std::nullopt, "PT"},
      {"P100000000D", NumberKind::kDuration, false, std::nullopt, "P100000000D"},
      {"2024-02-30", NumberKind::kDateTime, false, std::nullopt, "2024-02-30"},
      {"2024-03-09T24:00:00", NumberKind::kDateTime, false, std::nullopt, "2024-03-09T24:00:00"},
      {"2024-03-09T10:20:30+03:00", NumberKind::kDateTime, false, std::nullopt, "2024-03-09T10:20:30+03:00"},
      {"9999-12-31T23:59:59.9999999", NumberKind::kDateTime, false, std::nullopt, "9999-12-31T23:59:59.9999999"},
      {"amanhã", NumberKind::kDateTime, false, std::nullopt, "amanhã"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iso + " " + kind_name(c.kind) + (c.date1904 ? " 1904" : " 1900"));
    EXPECT_EQ(DataCleaner::text_form(iso_value(c.iso, c.kind, c.date1904)), c.text);
    // A case without a serial has no transitional form: the value it stands for cannot be written
    // as a serial, or only the ISO path is meant to be checked.
    if (c.serial) {
      EXPECT_EQ(DataCleaner::text_form(serial_value(*c.serial, c.kind, c.date1904)), c.text);
    }
  }
}

TEST(XlsxText, EscapesAreDecoded) {
  EXPECT_EQ(decode_escapes("a_x000D_b"), "a\rb");
  // _x005F_ is an escaped underscore, so the _x000D_ after it stays literal text.
  EXPECT_EQ(decode_escapes("_x005F_x000D_"), "_x000D_");
  EXPECT_EQ(decode_escapes("_xD83D__xDE00_"), "\U0001F600");
  // A high surrogate with no low surrogate after it becomes U+FFFD. The following "x" is kept as
  // it was.
  EXPECT_EQ(decode_escapes("_xD83D_x"), "\uFFFDx");
  EXPECT_EQ(decode_escapes("_x00e9_"), "\u00E9");
  // Escapes with fewer than four hex digits, or with digits that are not hex, are left as written.
  EXPECT_EQ(decode_escapes("_x12_ e _xZZZZ_"), "_x12_ e _xZZZZ_");
}

// An empty source means the package root. A leading slash makes a target absolute within the
// package. Otherwise the target is taken from the folder of the source part, and "." and ".."
// segments are folded away.
TEST(XlsxWorkbook, RelationshipTargets) {
  EXPECT_EQ(resolve_target("", "xl/workbook.xml"), "xl/workbook.xml");
  EXPECT_EQ(resolve_target("xl/workbook.xml", "worksheets/sheet2.xml"), "xl/worksheets/sheet2.xml");
  EXPECT_EQ(resolve_target("xl/workbook.xml", "/xl/worksheets/sheet2.xml"), "xl/worksheets/sheet2.xml");
  EXPECT_EQ(resolve_target("xl/workbook.xml", "../other/./s.xml"), "other/s.xml");
}

}  // namespace
