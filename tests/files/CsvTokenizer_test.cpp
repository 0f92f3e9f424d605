#include "files/CsvTokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Records = std::vector<std::vector<std::string>>;

struct DialectCase {
  const char* name;
  std::string text;
  Records records;
};

const std::vector<DialectCase>& dialect_cases() {
  static const std::vector<DialectCase> cases = {
      {"plain", "a,b,c", {{"a", "b", "c"}}},
      {"three_line_ends", "a,b\r\nc,d\re,f\ng", {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g"}}},
      {"final_line_break_starts_no_record", "a\n", {{"a"}}},
      {"final_crlf_starts_no_record", "a\r\n", {{"a"}}},
      {"empty_text_has_no_record", "", {}},
      {"empty_line_is_record_without_fields", "a\n\nb", {{"a"}, {}, {"b"}}},
      {"two_final_line_breaks", "a\n\n", {{"a"}, {}}},
      {"empty_first_line", "\nb", {{}, {"b"}}},
      {"cr_then_empty_crlf_line", "a\r\r\nb", {{"a"}, {}, {"b"}}},
      {"spaces_stay_in_fields", " a , b ", {{" a ", " b "}}},
      {"trailing_separator_gives_empty_field", "a,", {{"a", ""}}},
      {"separator_only_line", ",\n", {{"", ""}}},
      {"semicolons_are_content", "Nome;Idade", {{"Nome;Idade"}}},
      {"quoted_separator", "\"x,y\",z", {{"x,y", "z"}}},
      {"quoted_lf_kept", "\"a\nb\",c", {{"a\nb", "c"}}},
      {"quoted_crlf_kept", "\"a\r\nb\"\r\nc", {{"a\r\nb"}, {"c"}}},
      {"quoted_cr_kept", "\"a\rb\"", {{"a\rb"}}},
      {"doubled_quotes", "\"say \"\"hi\"\"\"", {{"say \"hi\""}}},
      {"empty_quoted", "\"\",\"\"\"\"", {{"", "\""}}},
      {"text_after_closing_quote_appended", "\"ab\"cd", {{"abcd"}}},
      {"quotes_after_closing_quote_are_content", "\"ab\"c\"d,e", {{"abc\"d", "e"}}},
      {"quote_inside_unquoted_field", "a\"b,c", {{"a\"b", "c"}}},
      {"space_before_quote_leaves_field_unquoted", "a, \"x,y\"", {{"a", " \"x", "y\""}}},
      {"lone_quote_at_end", "a,\"", {{"a", ""}}},
      {"open_quote_at_end_keeps_what_was_read", "a,\"open\nrest", {{"a", "open\nrest"}}},
      {"closed_quote_then_line_end", "\"a\"\r\nb", {{"a"}, {"b"}}},
      {"utf8_content", "S\u00e3o Paulo,\"Concei\u00e7\u00e3o\"", {{"S\u00e3o Paulo", "Concei\u00e7\u00e3o"}}},
  };
  return cases;
}

void PrintTo(const DialectCase& c, std::ostream* os) { *os << c.name; }

struct Collect : CsvTokenizer::Sink {
  Records records;
  std::vector<std::string> open;
  std::string part;
  void on_fields(std::span<const std::string_view> fields, bool record_ends) override {
    for (const std::string_view field : fields) open.push_back(std::exchange(part, {}) + std::string(field));
    if (record_ends) records.push_back(std::exchange(open, {}));
  }
  void on_field_part(std::string_view p) override { part += p; }
};

// Feeds `text` in two pieces, cut at every place in turn, and calls check(records, tokenizer, cut) after each
// finish.
template <class Check>
void at_every_two_piece_cut(const std::string& text, Check&& check) {
  for (size_t cut = 0; cut <= text.size(); ++cut) {
    Collect collect;
    CsvTokenizer tokenizer(collect);
    tokenizer.feed(std::string_view(text).substr(0, cut));
    tokenizer.feed(std::string_view(text).substr(cut));
    tokenizer.finish();
    check(collect.records, tokenizer, cut);
  }
}

class CsvDialect : public testing::TestWithParam<DialectCase> {};

TEST_P(CsvDialect, WholeText) { EXPECT_EQ(CsvTokenizer::split(GetParam().text), GetParam().records); }

// The state survives every chunk boundary: one byte at a time gives the same records.
TEST_P(CsvDialect, OneByteAtATime) {
  Collect collect;
  CsvTokenizer tokenizer(collect);
  for (const char c : GetParam().text) tokenizer.feed(std::string_view(&c, 1));
  tokenizer.feed({});
  tokenizer.finish();
  EXPECT_EQ(collect.records, GetParam().records);
}

// Records read in place and records read by the state machine meet at every possible boundary.
TEST_P(CsvDialect, TwoPiecesAtEverySplit) {
  at_every_two_piece_cut(GetParam().text, [](const Records& records, const CsvTokenizer&, size_t cut) {
    EXPECT_EQ(records, GetParam().records) << "cut at " << cut;
  });
}

INSTANTIATE_TEST_SUITE_P(Rules, CsvDialect, testing::ValuesIn(dialect_cases()),
                         [](const testing::TestParamInfo<DialectCase>& info) { return std::string(info.param.name); });

struct UnclosedCase {
  const char* name;
  std::string text;
  std::optional<uint64_t> line;  // of the quote the text ends inside
};

void PrintTo(const UnclosedCase& c, std::ostream* os) { *os << c.name; }

class UnclosedQuote : public testing::TestWithParam<UnclosedCase> {};

// The line is counted through records read in place and by the state machine, across every boundary of
// two pieces, with line ends inside quotes (CR, LF, CR LF, and a CR LF cut in two) counted as the text has them.
TEST_P(UnclosedQuote, NamesTheLineOfTheOpeningQuote) {
  at_every_two_piece_cut(GetParam().text, [](const Records&, const CsvTokenizer& tokenizer, size_t cut) {
    EXPECT_EQ(tokenizer.unclosed_quote_line(), GetParam().line) << "cut at " << cut;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UnclosedQuote,
    testing::Values(UnclosedCase{"all_closed", "a,\"b\"\nc,\"d\"", std::nullopt},
                    UnclosedCase{"quote_as_content", "a\"b\nc\"", std::nullopt},
                    UnclosedCase{"first_line", "a,\"open", 1},
                    UnclosedCase{"after_lf_crlf_cr_and_empty_lines", "a\nb\r\nc\r\n\rd,\"open\ne", 5},
                    UnclosedCase{"after_quoted_line_ends", "\"q\r\nq\"\n\"q\rq\"\n\"q\nq\",\"q\r\rq\"\nz,\"open", 9},
                    UnclosedCase{"doubled_quotes_keep_it_open", "a\n\"x\"\"\ny\"\"", 2},
                    UnclosedCase{"opened_after_a_closed_field_of_the_record", "\"a\nb\",\"c\nd", 2},
                    UnclosedCase{"text_after_closing_quote", "\"a\"b\n\"c", 2}),
    [](const testing::TestParamInfo<UnclosedCase>& info) { return std::string(info.param.name); });

TEST(CsvTokenizer, FieldLongerThanAnyChunkHasNoLimit) {
  const std::string long_field(3 << 20, 'x');
  const Records records = CsvTokenizer::split("a,\"" + long_field + "\"\nb");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0][1].size(), long_field.size());
  EXPECT_EQ(records[1], std::vector<std::string>{"b"});
}

// A record of many fields arrives in parts of at most kFieldsPerPart, whether it lies in one piece or
// spans many, so its fields never stand in memory all at once; joined, the parts are the record.
TEST(CsvTokenizer, ALongRecordArrivesInParts) {
  constexpr size_t kFields = 3 * CsvTokenizer::kFieldsPerPart + 5;
  // Every seventh field quoted, with its digit after the closing quote: "q"3 reads q3.
  std::string line;
  std::vector<std::string> expected = {"a", "b"};
  for (size_t k = 0; k < kFields; ++k) {
    const std::string digit = std::to_string(k % 10);
    line += (k ? "," : "") + std::string(k % 7 == 0 ? "\"q\"" : "") + digit;
    expected.push_back((k % 7 == 0 ? "q" : "") + digit);
  }
  expected.push_back("z");
  const std::string text = "a,b\n" + line + "\nz\n";
  struct Parts : CsvTokenizer::Sink {
    std::vector<std::pair<size_t, bool>> parts;  // each call's field count and record_ends
    std::vector<std::string> fields;
    void on_fields(std::span<const std::string_view> f, bool record_ends) override {
      parts.emplace_back(f.size(), record_ends);
      fields.insert(fields.end(), f.begin(), f.end());
    }
    void on_field_part(std::string_view) override { ADD_FAILURE() << "no field here is long enough for parts"; }
  };
  for (const size_t piece : {text.size(), size_t{1000}, size_t{1}}) {
    SCOPED_TRACE(piece);
    Parts sink;
    CsvTokenizer tokenizer(sink);
    for (size_t at = 0; at < text.size(); at += piece) tokenizer.feed(std::string_view(text).substr(at, piece));
    tokenizer.finish();
    EXPECT_EQ(sink.fields, expected);
    ASSERT_EQ(sink.parts.size(), 1u + 4 + 1);
    EXPECT_EQ(sink.parts.front(), std::make_pair(size_t{2}, true));
    for (size_t p = 1; p < 4; ++p) EXPECT_EQ(sink.parts[p], std::make_pair(CsvTokenizer::kFieldsPerPart, false));
    EXPECT_EQ(sink.parts[4], std::make_pair(size_t{5}, true));
  }
}

// A field of any length never stands whole in the tokenizer: fed in pieces, it is handed on in parts, never
// more than the held limit and a piece at once and never more than that behind what was fed, and the parts
// join into the field, quoted (its doubled quotes undone, its line breaks kept) or not.
TEST(CsvTokenizer, HandsOnALongFieldInParts) {
  std::string field(5 * (size_t{1} << 20) + 3, 'f');
  std::string quoted_field = field;
  for (size_t at = 1000; at + 2 < quoted_field.size(); at += 70'001)
    quoted_field.replace(at, 2, at % 2 ? "\"q" : "\r\n");
  std::string escaped;
  for (const char c : quoted_field) escaped += c == '"' ? std::string("\"\"") : std::string(1, c);
  struct Case {
    std::string text;
    Records records;
  };
  const Case cases[] = {
      {"h\na," + field + ",b\nz\n", {{"h"}, {"a", field, "b"}, {"z"}}},
      {"h\na,\"" + escaped + "\",b\nz", {{"h"}, {"a", quoted_field, "b"}, {"z"}}},
  };
  struct Parts : Collect {
    size_t largest = 0;
    uint64_t handed_on = 0;
    void on_fields(std::span<const std::string_view> fields, bool record_ends) override {
      size_t bytes = 0;
      for (const std::string_view f : fields) bytes += f.size();
      note(bytes);
      Collect::on_fields(fields, record_ends);
    }
    void on_field_part(std::string_view p) override {
      note(p.size());
      Collect::on_field_part(p);
    }
    void note(size_t bytes) {
      largest = std::max(largest, bytes);
      handed_on += bytes;
    }
  };
  for (const Case& c : cases) {
    for (const size_t piece : {size_t{64} << 10, (size_t{1} << 20) + 1}) {
      SCOPED_TRACE(testing::Message() << c.text.size() << " bytes, piece " << piece);
      Parts sink;
      CsvTokenizer tokenizer(sink);
      for (size_t at = 0; at < c.text.size(); at += piece) {
        tokenizer.feed(std::string_view(c.text).substr(at, piece));
        // The quoted field's doubled quotes are handed on once.
        const uint64_t fed = std::min(c.text.size(), at + piece);
        EXPECT_GE(sink.handed_on + CsvTokenizer::kHeldBytes + piece + (escaped.size() - quoted_field.size()) + 8, fed);
      }
      tokenizer.finish();
      EXPECT_LE(sink.largest, CsvTokenizer::kHeldBytes + piece);
      EXPECT_TRUE(sink.records == c.records);
    }
  }
}

}  // namespace
