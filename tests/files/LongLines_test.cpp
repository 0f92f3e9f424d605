// Lines far longer than the readers hold at once: read in parts, cleaned as a whole line is, with the
// progress told along the line and the line's text held once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/Progress.h"
#include "files/ChunkedFileReader.h"
#include "files/FileImporter.h"
#include "files/LineSplitter.h"
#include "tests/support/TempDir.h"
#include "tests/support/test_env.h"

namespace {

using Cells = std::vector<std::vector<std::optional<std::string>>>;
constexpr std::nullopt_t null = std::nullopt;
constexpr size_t kMiB = size_t{1} << 20;

// Records, per phase, the largest step in bytes between two reports (the first from 0) and the last count.
class StepProgress : public Progress {
 public:
  struct Phase {
    std::string text;
    uint64_t largest_step = 0;
    uint64_t done = 0;
  };
  std::vector<Phase> phases;

  void begin_phase(std::string_view text, ProgressUnit, uint64_t) override { phases.push_back({std::string(text)}); }
  void advance(uint64_t done, uint64_t) override {
    Phase& phase = phases.back();
    phase.largest_step = std::max(phase.largest_step, done - phase.done);
    phase.done = done;
  }
  bool cancelled() const override { return false; }
};

// Compares without printing texts of megabytes.
void expect_cells(const Rows& rows, const Cells& expected) {
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const Rows::Row row = rows[i];
    ASSERT_EQ(row.size(), expected[i].size()) << "row " << i;
    for (size_t k = 0; k < row.size(); ++k) {
      const std::optional<std::string_view> cell = row[k];
      const std::optional<std::string>& want = expected[i][k];
      ASSERT_EQ(cell.has_value(), want.has_value()) << "row " << i << ", cell " << k;
      if (cell) {
        EXPECT_TRUE(*cell == *want) << "row " << i << ", cell " << k << ": " << cell->size() << " bytes, not "
                                    << want->size();
      }
    }
  }
}

// U+3000, a white space of three bytes, which a cut between parts splits.
const std::string kIdeographicSpace = "\u3000";

// White space of about `bytes`, mostly U+3000.
std::string white_space(size_t bytes) {
  std::string s;
  while (s.size() + 3 <= bytes) s += kIdeographicSpace;
  return s + std::string(bytes - s.size(), ' ');
}

std::string long_text(size_t bytes) {
  std::string s(bytes, 'y');
  for (size_t at = 0; at + 2 < bytes; at += 4099) s.replace(at, 2, "\u00e3");  // a letter of two bytes here and there
  return s;
}

struct LongCase {
  const char* name;
  // The file after the header line "a|b|c\n", '|' standing for the reader's delimiter.
  std::string body;
  Cells csv_rows;
  Cells txt_rows;
};

void PrintTo(const LongCase& c, std::ostream* os) { *os << c.name; }

// The file's first line part leaves the reader at 2 MiB of the file: the second chunk read takes the held text
// past its limit. A field whose leading white space starts at this offset has a U+3000 cut there.
constexpr size_t kFirstPartEnd = 2 * ChunkedFileReader::kChunkSize;
constexpr size_t kLongFieldStart = std::string_view("a|b|c\nx| ").size();
static_assert((kFirstPartEnd - kLongFieldStart) % 3 != 0, "the cut falls inside a U+3000");

const std::vector<LongCase>& long_cases() {
  static const std::string text = long_text(24 * kMiB);
  static const std::string lead = white_space(3 * kMiB);
  static const std::vector<LongCase> cases = [] {
    std::vector<LongCase> c;
    const std::string line = "x| " + lead + text + " \u3000\u00a0 " + "|z";
    c.push_back({"one_long_field_trimmed", line + "\n", {{"x", text, "z"}}, {{"x", text, "z"}}});
    c.push_back({"white_space_only_field_is_null", "x| " + lead + " |z\n", {{"x", null, "z"}}, {{"x", null, "z"}}});
    // A line of white space only: a record of one empty field for CSV, a skipped line for TXT.
    c.push_back({"white_space_only_last_field",
                 "x| " + lead + lead + "\nq\n",
                 {{"x", null, null}, {"q", null, null}},
                 {{"x", null, null}, {"q", null, null}}});
    c.push_back(
        {"white_space_only_line", lead + lead + "\nq\n", {{null, null, null}, {"q", null, null}}, {{"q", null, null}}});
    // Fields of 100 KiB, 40 of them: whole fields go on before the line ends.
    std::string many;
    Cells many_cells(1);
    for (int k = 0; k < 40; ++k) {
      const std::string field = std::string(100 << 10, static_cast<char>('a' + k % 26));
      many += (k ? "|" : "") + field;
      many_cells[0].push_back(field);
    }
    c.push_back({"many_long_fields", many + "\n", many_cells, many_cells});
    // The long line ends the file without a line break, after a line ended by CR LF.
    c.push_back({"last_line_unterminated",
                 "p|q\r\n" + line,
                 {{"p", "q", null}, {"x", text, "z"}},
                 {{"p", "q", null}, {"x", text, "z"}}});
    return c;
  }();
  return cases;
}

class LongLine : public testing::TestWithParam<LongCase> {};

TEST_P(LongLine, IsReadInPartsAsAWholeLineIs) {
  const LongCase& c = GetParam();
  // CSV, then TXT with ";" and with tabs, which the trimming of a whole line keeps.
  for (const char delimiter : {',', ';', '\t'}) {
    const bool csv = delimiter == ',';
    SCOPED_TRACE(testing::Message() << (csv ? "csv" : "txt") << ", delimiter " << int{delimiter});
    std::string bytes = "a|b|c\n" + c.body;
    std::replace(bytes.begin(), bytes.end(), '|', delimiter);
    const Cells& expected = csv ? c.csv_rows : c.txt_rows;
    TempDir dir;
    const std::string path = dir.file(csv ? "longa.csv" : "longa.txt");
    write_file(path, bytes);
    StepProgress progress;
    const FileContents contents = csv ? FileImporter::read_csv(path, progress) : FileImporter::read_txt(path, progress);
    ASSERT_TRUE(contents.rows);
    EXPECT_EQ(contents.headers, (std::vector<std::string>{"a", "b", "c"}));
    expect_cells(*contents.rows, expected);
    // The text is held once, beside 4 bytes a cell.
    EXPECT_LE(contents.rows->memory_bytes(), bytes.size() * 3 / 2);
    ASSERT_EQ(progress.phases.size(), 2u);
    for (const StepProgress::Phase& phase : progress.phases) {
      SCOPED_TRACE(phase.text);
      EXPECT_EQ(phase.done, bytes.size());
      EXPECT_LE(phase.largest_step, ChunkedFileReader::kChunkSize);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, LongLine, testing::ValuesIn(long_cases()),
                         [](const testing::TestParamInfo<LongCase>& info) { return info.param.name; });

// Records what a LineSplitter hands on: the lines, and the largest text handed on at once.
struct LineParts : LineSplitter::Sink {
  std::vector<std::string> lines;
  std::string open;
  size_t largest = 0;
  uint64_t handed_on = 0;
  void on_line(std::string_view line) override {
    note(line);
    lines.push_back(open + std::string(line));
    open.clear();
  }
  void on_line_part(std::string_view part) override {
    note(part);
    open += part;
  }
  void note(std::string_view text) {
    largest = std::max(largest, text.size());
    handed_on += text.size();
  }
};

// A line of any length never stands whole in the splitter: fed in pieces, it is handed on in parts, never more
// than the held limit and a piece at once and never more than that behind what was fed, and the parts join
// into the line, whatever ends it.
TEST(LineSplitter, HandsOnALongLineInParts) {
  const std::string line = long_text(5 * kMiB + 17);
  for (const std::string_view end : {"\n", "\r", "\r\n"}) {
    for (const size_t piece : {size_t{64} << 10, kMiB + 1}) {
      SCOPED_TRACE(testing::Message() << "end " << end.size() << ", piece " << piece);
      const std::string text = "h\n" + line + std::string(end) + "z";
      LineParts sink;
      LineSplitter splitter(sink);
      for (size_t at = 0; at < text.size(); at += piece) {
        splitter.feed(std::string_view(text).substr(at, piece));
        const uint64_t fed = std::min(text.size(), at + piece);
        EXPECT_GE(sink.handed_on + LineSplitter::kHeldBytes + piece + 2, fed);
      }
      splitter.finish();
      EXPECT_LE(sink.largest, LineSplitter::kHeldBytes + piece);
      ASSERT_EQ(sink.lines.size(), 3u);
      EXPECT_EQ(sink.lines[0], "h");
      EXPECT_TRUE(sink.lines[1] == line) << sink.lines[1].size() << " bytes";
      EXPECT_EQ(sink.lines[2], "z");
    }
  }
  // A long last line without a line end still ends at finish, though nothing of it is held then.
  LineParts sink;
  LineSplitter splitter(sink);
  splitter.feed(std::string(LineSplitter::kHeldBytes, 'w'));
  splitter.finish();
  ASSERT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(sink.lines[0].size(), LineSplitter::kHeldBytes);
}

// A header line longer than the headers may be is refused once it passes the limit, without reading it whole.
TEST(LongLine, HeadersPastTheirLimitAreRefused) {
  for (const char* name : {"cabecalho.csv", "cabecalho.txt"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    write_file(dir / name, std::string(5 * kMiB, 'h') + "\nx\n");
    try {
      (void)(std::string_view(name).ends_with(".csv") ? FileImporter::read_csv(dir.file(name))
                                                      : FileImporter::read_txt(dir.file(name)));
      ADD_FAILURE() << "read";
    } catch (const std::length_error& e) {
      EXPECT_EQ(std::string(e.what()), "a primeira linha do arquivo, a dos cabeçalhos, passa de 4 MiB");
    }
  }
}

// A line of over 2 GiB: the rows hold at most 2 GiB of text a row, so it is refused near the byte that passes
// the limit, before the line ends, with the progress told all along. The CSV reader alone (the TXT reader's
// long lines reach the rows the same way, and each pass over 2 GiB is long in the test build).
TEST(LongLine, TwoGibibytesAreRefusedWithTheProgressTold) {
  constexpr uint64_t kLimit = uint64_t{2} << 30;
  constexpr uint64_t kLine = kLimit + 16 * kMiB;
  TempDir dir;
  const std::string path = dir.file("enorme.csv");
  {
    std::ofstream out(path, std::ios::binary);
    out << "h\n";
    const std::string block(16 * kMiB, 'a');
    for (uint64_t written = 0; written < kLine; written += block.size()) out << block;
    out << "\n";
  }
  StepProgress progress;
  try {
    (void)FileImporter::read_csv(path, progress);
    ADD_FAILURE() << "read";
  } catch (const std::length_error& e) {
    EXPECT_EQ(std::string(e.what()), "uma linha do arquivo passa de 2 GiB de texto");
  }
  ASSERT_EQ(progress.phases.size(), 2u);
  const StepProgress::Phase& read = progress.phases[1];
  EXPECT_LE(read.largest_step, ChunkedFileReader::kChunkSize);
  // Refused within two chunks of the byte that passes the limit.
  EXPECT_GE(read.done + 2 * ChunkedFileReader::kChunkSize, kLimit);
  EXPECT_LE(read.done, kLimit + 2 * ChunkedFileReader::kChunkSize);
}

}  // namespace
