/*
 * Checks the DataCleaner cleaners against one table of raw values and a few single cases. Each row
 * gives a RawValue and what three paths make of it: clean_header on the value, clean_value_text on
 * its text_form with empty-as-none left on, and clean_numeric_string on the value. Non-finite
 * doubles are the one kind of row where clean_numeric_string must throw instead of matching the
 * table.
 */
#include "files/DataCleaner.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using std::string;
// These are the inputs of the rows whose numeric column is never compared, since fails_as_number
// sends them to the throw check.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// One table row. An empty optional means the path gives no value, as for null input.
// White-space-only text gives none as a value but "" as a numeric string.
struct Case {
  const char* name;
  RawValue value;
  string header;                        // clean_header
  std::optional<string> value_default;  // clean_value_text of the text form, with empty_as_none = true
  std::optional<string> numeric;        // clean_numeric_string
};

std::optional<string> none() { return std::nullopt; }

std::vector<Case> cases() {
  // Trimming removes tabs, no-break, information-separator and ideographic spaces but not
  // zero-width ones, and text such as 007 is never read as a number. Date-times and times pad
  // years to four digits and add a six-digit microsecond part only when it is nonzero. Durations
  // hold days and non-negative seconds, so Duration{-1, 82800, 0} is one hour below zero.
  return {
      {"null", RawValue{}, "", none(), none()},
      {"text with spaces", string("  Nome  "), "Nome", "Nome", "Nome"},
      {"text of tabs and no-break spaces", string("\t\u00A0\t"), "", none(), ""},
      {"text of spaces", string("   "), "", none(), ""},
      {"information separators and ideographic space", string("\x1C\x1F\u3000x\u3000"), "x", "x", "x"},
      {"zero-width space is not white space", string("\u200Bx"), "\u200Bx", "\u200Bx", "\u200Bx"},
      {"byte-order marks at the start", string(" \uFEFF\uFEFF Nome "), "Nome", "\uFEFF\uFEFF Nome",
       "\uFEFF\uFEFF Nome"},
      {"text 007 stays text", string("007"), "007", "007", "007"},
      {"integer", int64_t{42}, "42", "42", "42"},
      {"negative integer", int64_t{-9223372036854775807 - 1}, "-9223372036854775808", "-9223372036854775808",
       "-9223372036854775808"},
      {"true", true, "True", "True", "True"},
      {"false", false, "False", "False", "False"},
      {"7.0", 7.0, "7.0", "7.0", "7"},
      {"1234.0", 1234.0, "1234.0", "1234.0", "1234"},
      {"1234.56", 1234.56, "1234.56", "1234.56", "1234.56"},
      {"-7.0", -7.0, "-7.0", "-7.0", "-7"},
      {"3.5", 3.5, "3.5", "3.5", "3.5"},
      {"0.1", 0.1, "0.1", "0.1", "0.1"},
      {"zero", 0.0, "0.0", "0.0", "0"},
      {"negative zero", -0.0, "-0.0", "-0.0", "0"},
      {"0.0001 is plain", 0.0001, "0.0001", "0.0001", "0.0001"},
      {"0.00001", 0.00001, "1e-05", "1e-05", "1e-05"},
      {"0.000015", 0.000015, "1.5e-05", "1.5e-05", "1.5e-05"},
      {"-0.000015", -0.000015, "-1.5e-05", "-1.5e-05", "-1.5e-05"},
      {"smallest subnormal", 5e-324, "5e-324", "5e-324", "5e-324"},
      {"largest double below 1e16", 9999999999999998.0, "9999999999999998.0", "9999999999999998.0", "9999999999999998"},
      {"9.999999999999999e15 is the double 1e16", 9.999999999999999e15, "1e+16", "1e+16", "10000000000000000"},
      {"1e16", 1e16, "1e+16", "1e+16", "10000000000000000"},
      {"1e20", 1e20, "1e+20", "1e+20", "100000000000000000000"},
      {"2^53 + 1 as a double", 9007199254740993.0, "9007199254740992.0", "9007199254740992.0", "9007199254740992"},
      {"123456789012345678.0", 123456789012345678.0, "1.2345678901234568e+17", "1.2345678901234568e+17",
       "123456789012345680"},
      {"2^64", 18446744073709551616.0, "1.8446744073709552e+19", "1.8446744073709552e+19", "18446744073709551616"},
      {"-2^70", -1180591620717411303424.0, "-1.1805916207174113e+21", "-1.1805916207174113e+21",
       "-1180591620717411303424"},
      {"largest double", std::numeric_limits<double>::max(), "1.7976931348623157e+308", "1.7976931348623157e+308",
       "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781"
       "7154045895351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586"
       "8508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184"
       "124858368"},
      {"1e-4 minus a bit", 0.00009999999999999999, "9.999999999999999e-05", "9.999999999999999e-05",
       "9.999999999999999e-05"},
      {"infinity", kInf, "inf", "inf", none()},
      {"negative infinity", -kInf, "-inf", "-inf", none()},
      {"not a number", kNan, "nan", "nan", none()},
      {"date-time at midnight", DateTime{2024, 3, 9, 0, 0, 0, 0}, "2024-03-09 00:00:00", "2024-03-09 00:00:00",
       "2024-03-09 00:00:00"},
      {"date-time with microseconds", DateTime{987, 12, 31, 23, 5, 7, 1500}, "0987-12-31 23:05:07.001500",
       "0987-12-31 23:05:07.001500", "0987-12-31 23:05:07.001500"},
      {"time", TimeOfDay{7, 4, 3, 0}, "07:04:03", "07:04:03", "07:04:03"},
      {"time with microseconds", TimeOfDay{0, 0, 0, 1}, "00:00:00.000001", "00:00:00.000001", "00:00:00.000001"},
      {"zero duration", Duration{0, 0, 0}, "0:00:00", "0:00:00", "0:00:00"},
      {"duration under a day", Duration{0, 3 * 3600 + 62, 0}, "3:01:02", "3:01:02", "3:01:02"},
      {"one day", Duration{1, 3600, 250000}, "1 day, 1:00:00.250000", "1 day, 1:00:00.250000", "1 day, 1:00:00.250000"},
      {"several days", Duration{3, 86399, 0}, "3 days, 23:59:59", "3 days, 23:59:59", "3 days, 23:59:59"},
      {"minus one hour", Duration{-1, 82800, 0}, "-1 day, 23:00:00", "-1 day, 23:00:00", "-1 day, 23:00:00"},
      {"minus two days and a bit", Duration{-3, 86399, 999999}, "-3 days, 23:59:59.999999", "-3 days, 23:59:59.999999",
       "-3 days, 23:59:59.999999"},
  };
}

// True only for a double that is infinite or NaN; the text "nan" still goes to the value
// comparison.
bool fails_as_number(const RawValue& v) {
  const double* d = std::get_if<double>(&v);
  return d && !std::isfinite(*d);
}

// Each row runs through all three paths; the non-finite rows check the throw instead, so their
// none() numeric entries are never read.
TEST(DataCleaner, TableOfRawValues) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DataCleaner::clean_header(c.value), c.header);
    const string form = DataCleaner::text_form(c.value);
    EXPECT_EQ(DataCleaner::clean_value_text(form), c.value_default);
    if (fails_as_number(c.value)) {
      EXPECT_THROW(DataCleaner::clean_numeric_string(c.value), std::domain_error);
    } else {
      EXPECT_EQ(DataCleaner::clean_numeric_string(c.value), c.numeric);
    }
  }
}

// text_form leaves trimming to the cleaners that take its result.
TEST(DataCleaner, TextFormOfNullIsEmptyAndOfTextIsUntrimmed) {
  EXPECT_EQ(DataCleaner::text_form(RawValue{}), "");
  EXPECT_EQ(DataCleaner::text_form(string(" a ")), " a ");
  EXPECT_EQ(DataCleaner::text_form(1e16), "1e+16");
}

// Only leading marks go: the first is dropped and the space after it trimmed. The inner and end
// marks stay, and the end mark keeps the space before it from being trimmed.
TEST(DataCleaner, HeaderKeepsByteOrderMarksInsideAndAtTheEnd) {
  EXPECT_EQ(DataCleaner::clean_header(string("\uFEFF No\uFEFFme \uFEFF")), "No\uFEFFme \uFEFF");
}

// Every finite double reads back from its text form, and whole ones from their digits.
TEST(DataCleaner, TextFormsReadBackToTheSameDouble) {
  // Covers thirds, a subnormal, 2^53 - 1 and large whole values such as 1e22 and 1.5e300, whose
  // numeric strings are long digit runs that strtod must still read back exactly.
  const std::vector<double> samples = {0.1,        1.0 / 3, 2.0 / 3 * 1e-7,     123456.789e200, 4.35,
                                       1e15 + 0.5, 1e-320,  9007199254740991.0, 1e22,           1.5e300};
  for (const double d : samples) {
    SCOPED_TRACE(d);
    EXPECT_EQ(std::strtod(DataCleaner::text_form(d).c_str(), nullptr), d);
    EXPECT_EQ(std::strtod(DataCleaner::clean_numeric_string(d)->c_str(), nullptr), d);
  }
}

}  // namespace
