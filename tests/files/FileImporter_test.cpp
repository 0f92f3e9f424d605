/*
 * Tests the importer's text readers by writing bytes into a temporary folder, reading them back
 * through read_csv, read_txt, read_file or detect_encoding, and comparing headers, cells and
 * recorded error boxes with expected values. cells_of copies each Rows view into owned optional
 * strings so that gtest can compare whole tables and show them on failure. Parameterised suites
 * cover CSV and TXT splitting rules, encodings, rows cut by read-chunk boundaries, dispatch on the
 * extension, memory used by sparse rows, and files whose length changes between the detection and
 * read passes, which a TextPassHook observes and triggers.
 */
#include "files/FileImporter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/RecordingMessages.h"
#include "tests/support/system_files.h"
#include "tests/support/test_env.h"
#include "tests/support/TempDir.h"
#include "tests/support/utf16_samples.h"

namespace {

using Cells = std::vector<std::vector<std::optional<std::string>>>;
// Lets the expected tables below write an absent cell as a bare null, kept distinct from an empty
// string "".
constexpr std::nullopt_t null = std::nullopt;

// Walks every row up to the size the row reports, which for a short row padded to the header width
// includes its padding, so expected tables must list those padded nulls too.
Cells cells_of(const Rows& rows) {
  Cells cells;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Each cell is copied into a std::string while this row is still in scope, so the returned
    // table owns its text.
    const Rows::Row row = rows[i];
    auto& out = cells.emplace_back();
    for (size_t k = 0; k < row.size(); ++k) {
      const auto cell = row[k];
      out.push_back(cell ? std::optional<std::string>(*cell) : std::nullopt);
    }
  }
  return cells;
}

// Some kilobytes of UTF-8 with accented letters, so that uchardet is sure of UTF-8 before the end.
std::string utf8_paragraphs() {
  // A header line plus 200 accented lines; InvalidUtf8ByteBecomesReplacementCharacter appends one
  // more line and expects 201 rows.
  std::string text = "Nome,Cidade\n";
  for (int i = 0; i < 200; ++i) text += "Jo\u00e3o da Concei\u00e7\u00e3o,S\u00e3o Lu\u00eds do Maranh\u00e3o\n";
  return text;
}

// One of the two text readers and the name of the file it is given.
struct TextReader {
  // Name given to the written file; its extension is the only hint of format the reader sees.
  const char* file_name;
  // A plain function pointer, so the captureless lambdas of kCsvReader and kTxtReader convert to
  // it.
  FileContents (*read)(const std::string& path);
};

// Prints only the file name, so a failing parameter is shown as "dados.csv" or "dados.txt" instead
// of its bytes.
void PrintTo(const TextReader& r, std::ostream* os) { *os << r.file_name; }

// Both readers write to a name of their own format, so a reader that checked the extension would
// still accept its file.
const TextReader kCsvReader{"dados.csv", [](const std::string& path) { return FileImporter::read_csv(path); }};
const TextReader kTxtReader{"dados.txt", [](const std::string& path) { return FileImporter::read_txt(path); }};

// The bytes are written to disk unchanged; headers and rows are what the reader must return for
// them, with null for a cell that holds nothing.
struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> headers;
  Cells rows;
};

// Prints the case name, keeping raw bytes such as a BOM or code-page letters out of gtest's
// output.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Combine pairs one reader with each case, so the Csv and Txt suites share this single test body.
class ReadText : public testing::TestWithParam<std::tuple<TextReader, ReadCase>> {};

TEST_P(ReadText, HeadersAndRows) {
  // Reading the whole file again through reader.read is the only step under test; everything else
  // sets up the bytes.
  const auto& [reader, c] = GetParam();
  TempDir dir;
  write_file(dir / reader.file_name, c.bytes);
  const FileContents contents = reader.read((dir / reader.file_name).string());
  EXPECT_EQ(contents.headers, c.headers);
  // A failed read leaves rows empty, so the check stops here instead of dereferencing a missing
  // value.
  ASSERT_TRUE(contents.rows);
  EXPECT_EQ(cells_of(*contents.rows), c.rows);
}

// Only the case name is used; the Csv and Txt prefixes of the two instantiations keep names such
// as "windows1252" from clashing.
std::string read_case_name(const testing::TestParamInfo<std::tuple<TextReader, ReadCase>>& info) {
  return std::get<1>(info.param).name;
}

// CSV rules as these cases fix them: fields are trimmed and an empty field is null; a blank or
// spaces-only line is a row of nulls as wide as the headers; short rows are padded and long rows
// kept whole; a field opens quotes only when its first character is a quote; semicolons never
// split; a BOM is dropped; code-page and UTF-16 input is decoded to UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Csv, ReadText,
    testing::Combine(
        testing::Values(kCsvReader),
        testing::Values(
            ReadCase{
                "cleaned", " Nome ,Idade\n Ana , 30 \nBeto,\n", {"Nome", "Idade"}, {{"Ana", "30"}, {"Beto", null}}},
            ReadCase{"blank_lines_are_rows_of_nulls",
                     "a,b\n1,2\n\n   \n3,4\n\n",
                     {"a", "b"},
                     {{"1", "2"}, {null, null}, {null, null}, {"3", "4"}, {null, null}}},
            ReadCase{"short_rows_padded_long_rows_kept",
                     "a,b,c\r\n1\r\n1,2,3,4\r\n",
                     {"a", "b", "c"},
                     {{"1", null, null}, {"1", "2", "3", "4"}}},
            ReadCase{"empty_first_line_gives_no_headers", "\n1,2\n\n3\n", {}, {{"1", "2"}, {}, {"3"}}},
            ReadCase{"bom_and_quoted_first_header",
                     "\xEF\xBB\xBF\"Nome\",\"Cidade\"\r\nAna,\"S\u00e3o Paulo, SP\"\r\n",
                     {"Nome", "Cidade"},
                     {{"Ana", "S\u00e3o Paulo, SP"}}},
            ReadCase{"quoted_header_without_bom",
                     "\"Nome\",Cidade\nAna,Bel\u00e9m\n",
                     {"Nome", "Cidade"},
                     {{"Ana", "Bel\u00e9m"}}},
            ReadCase{"quoted_line_break_kept", "a\n\"x\r\ny\"\n", {"a"}, {{"x\r\ny"}}},
            ReadCase{"space_then_quote_is_unquoted", "a,b,c\n1, \"x,y\"\n", {"a", "b", "c"}, {{"1", "\"x", "y\""}}},
            ReadCase{"semicolons_do_not_split", "Nome;Idade\nAna;30\n", {"Nome;Idade"}, {{"Ana;30"}}},
            ReadCase{"windows1252",
                     "Nome,Cidade\nJos\xE9,S\xE3o Paulo\nMaria,Concei\xE7\xE3o\nObs,a\xE7\xE3o\n",
                     {"Nome", "Cidade"},
                     {{"Jos\u00e9", "S\u00e3o Paulo"}, {"Maria", "Concei\u00e7\u00e3o"}, {"Obs", "a\u00e7\u00e3o"}}},
            ReadCase{"utf16le_bom", utf16le_with_bom(), {"Nome", "Cidade"}, {{"Jo\u00e3o", "Bel\u00e9m"}}},
            // uchardet names this IBM852; the bytes are valid UTF-8, so they are read as UTF-8.
            ReadCase{"short_utf8_named_as_code_page",
                     "Nome,Endere\u00e7o\nAna,Rua A\n",
                     {"Nome", "Endere\u00e7o"},
                     {{"Ana", "Rua A"}}})),
    read_case_name);

// TXT rules as these cases fix them: the first line picks the delimiter, tab first, then semicolon
// over comma; quotes are plain content; spaces-only and empty lines are skipped; a blank first
// line yields the single header "" and comma splitting; an empty file gives headers {""} and no
// rows; CR, CR LF and LF all end lines.
INSTANTIATE_TEST_SUITE_P(
    Txt, ReadText,
    testing::Combine(
        testing::Values(kTxtReader),
        testing::Values(
            ReadCase{"tab",
                     "Nome\tIdade\tCidade\nAna\t30\tBel\u00e9m\n",
                     {"Nome", "Idade", "Cidade"},
                     {{"Ana", "30", "Bel\u00e9m"}}},
            ReadCase{"tab_lines_keep_empty_leading_and_trailing_fields",
                     "Nome\tIdade\tCidade\n\t\tBel\u00e9m\n \t30\t \n",
                     {"Nome", "Idade", "Cidade"},
                     {{null, null, "Bel\u00e9m"}, {null, "30", null}}},
            ReadCase{"tab_first_line_keeps_empty_leading_header",
                     " \tNome\tIdade\n1\t2\t3\n",
                     {"", "Nome", "Idade"},
                     {{"1", "2", "3"}}},
            ReadCase{"white_space_lines_skipped", "a\tb\n\t\t\n  \n\n1\t2\n", {"a", "b"}, {{"1", "2"}}},
            ReadCase{"semicolon_wins_over_comma",
                     "Nome;Idade,Cidade\nAna;30,Bel\u00e9m\n",
                     {"Nome", "Idade,Cidade"},
                     {{"Ana", "30,Bel\u00e9m"}}},
            ReadCase{"quotes_are_content",
                     "Nome,Idade\n\"Silva, Ana\",30\n",
                     {"Nome", "Idade"},
                     {{"\"Silva", "Ana\"", "30"}}},
            ReadCase{"trimmed_and_padded",
                     "  a;b;c  \n 1;2 \n1;2;3;4\n",
                     {"a", "b", "c"},
                     {{"1", "2", null}, {"1", "2", "3", "4"}}},
            ReadCase{"empty_file", "", {""}, {}},
            ReadCase{"blank_first_line_splits_at_comma", "   \n1;2,3\n", {""}, {{"1;2", "3"}}},
            ReadCase{"bom_dropped", "\xEF\xBB\xBFNome;Idade\nAna;30\n", {"Nome", "Idade"}, {{"Ana", "30"}}},
            ReadCase{"three_line_ends", "a,b\r1,2\r\n3,4\n5,6", {"a", "b"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}}},
            ReadCase{"windows1252",
                     "Cidade;UF\nS\xE3o Paulo;SP\nConcei\xE7\xE3o do Araguaia;PA\n",
                     {"Cidade", "UF"},
                     {{"S\u00e3o Paulo", "SP"}, {"Concei\u00e7\u00e3o do Araguaia", "PA"}}})),
    read_case_name);

// The 200 accented lines make detection settle on UTF-8, so the lone 0xFF in the last line becomes
// U+FFFD instead of the whole file being read under a code page. Index 200 is that appended line,
// after rows 0 to 199.
TEST(ReadCsv, InvalidUtf8ByteBecomesReplacementCharacter) {
  TempDir dir;
  write_file(dir / "dados.csv", utf8_paragraphs() + "fim,x\xFFy\n");
  EXPECT_EQ(FileImporter::detect_encoding((dir / "dados.csv").string()), "UTF-8");
  const FileContents contents = FileImporter::read_csv((dir / "dados.csv").string());
  ASSERT_TRUE(contents.rows);
  ASSERT_EQ(contents.rows->size(), 201u);
  EXPECT_EQ((*contents.rows)[200].text(1), "x\uFFFDy");
  EXPECT_EQ((*contents.rows)[0].text(1), "S\u00e3o Lu\u00eds do Maranh\u00e3o");
}

// An empty CSV makes read_csv throw an exception whose what() is empty;
// ReadFile.EmptyCsvShowsTheBareFailureText checks how read_file turns it into a box.
TEST(ReadCsv, EmptyFileFailsWithEmptyText) {
  TempDir dir;
  write_file(dir / "vazio.csv", "");
  try {
    FileImporter::read_csv((dir / "vazio.csv").string());
    // Reached only if read_csv returned normally.
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "");
  }
}

// The accent is supplied already encoded, so one test body builds the same rows in UTF-8 (two
// bytes) and Windows-1252 (one byte).
struct BoundaryCase {
  const char* name;
  const char* extension;
  std::string encoded_accent;  // "ã" in the file's encoding
  std::string bom;
};

void PrintTo(const BoundaryCase& c, std::ostream* os) { *os << c.name; }

class ChunkBoundaries : public testing::TestWithParam<BoundaryCase> {};

// Files larger than one read chunk: a CR LF is placed across the first chunk boundary, and quoted
// line breaks and accented letters fall across the later ones; every row must come back whole.
TEST_P(ChunkBoundaries, EveryRowSurvives) {
  const BoundaryCase& c = GetParam();
  // TXT files get semicolons so that the TXT reader picks semicolon as the delimiter from the
  // header line.
  const bool csv = std::string(c.extension) == ".csv";
  const std::string separator = csv ? "," : ";";
  std::string bytes = c.bom + "id" + separator + "texto" + separator + "cidade\r\n";
  // Worked numbers for csv_utf8_bom: the header is 3 BOM bytes plus 17 for "id,texto,cidade\r\n",
  // so 20; filler = 1,048,576 − 1 − 20 − 4 = 1,048,551. The row "0" sep filler sep "c" puts its CR
  // at offset 20 + 4 + 1,048,551 = 1,048,575, the last byte of the first 1 MiB, and the LF at the
  // start of the next.
  const size_t filler = (1 << 20) - 1 - bytes.size() - 4;  // puts this row's CR at the chunk's last byte
  bytes += "0" + separator + std::string(filler, 'x') + separator + "c\r\n";
  Cells expected = {{"0", std::string(filler, 'x'), "c"}};
  // 44,999 short rows follow; in CSV each holds a quoted LF and an accented letter, so the later
  // boundaries can fall inside either.
  for (int i = 1; i < 45000; ++i) {
    const std::string id = std::to_string(i);
    if (csv) {
      // The quoted field holds a bare LF while the row itself ends with CR LF, so only the quote
      // state decides where the row ends.
      bytes += id + ",\"linha " + id + "\nSa" + c.encoded_accent + "o\"," + "S" + c.encoded_accent + "o Paulo\r\n";
      expected.push_back({id, "linha " + id + "\nSa\u00e3o", "S\u00e3o Paulo"});
    } else {
      bytes += id + ";linha " + id + ";S" + c.encoded_accent + "o Paulo\r\n";
      expected.push_back({id, "linha " + id, "S\u00e3o Paulo"});
    }
  }
  // Over 2 MiB, so the file spans at least three read chunks and at least two boundaries fall
  // among the short rows.
  ASSERT_GT(bytes.size(), 2u << 20);
  TempDir dir;
  const std::string path = (dir / ("grande" + std::string(c.extension))).string();
  write_file(path, bytes);
  RecordingMessages messages;
  // read_file picks the reader from the extension and records any error box in messages instead of
  // throwing.
  const FileContents contents = FileImporter::read_file(path, messages);
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_EQ(contents.headers, (std::vector<std::string>{"id", "texto", "cidade"}));
  ASSERT_TRUE(contents.rows);
  EXPECT_EQ(cells_of(*contents.rows), expected);
}

INSTANTIATE_TEST_SUITE_P(Files, ChunkBoundaries,
                         testing::Values(BoundaryCase{"csv_utf8_bom", ".csv", "\u00e3", "\xEF\xBB\xBF"},
                                         BoundaryCase{"csv_windows1252", ".csv", "\xE3", ""},
                                         BoundaryCase{"txt_utf8", ".txt", "\u00e3", ""},
                                         BoundaryCase{"txt_windows1252", ".txt", "\xE3", ""}),
                         [](const testing::TestParamInfo<BoundaryCase>& info) { return std::string(info.param.name); });

// The three expected names differ in case and spelling and are compared exactly: the empty file
// reports "utf-8", the others the names the detector gives.
TEST(DetectEncoding, NamesWhatTheFileIsDecodedWith) {
  TempDir dir;
  write_file(dir / "vazio.csv", "");
  write_file(dir / "latin.csv", "Cidade\nS\xE3o Paulo\n");
  // Short valid UTF-8: as the comment in the Csv suite says, the detector names a code page here,
  // yet the reported encoding is UTF-8.
  write_file(dir / "curto.csv", "Nome,Endere\u00e7o\nAna,Rua A\n");
  EXPECT_EQ(FileImporter::detect_encoding((dir / "vazio.csv").string()), "utf-8");
  EXPECT_EQ(FileImporter::detect_encoding((dir / "latin.csv").string()), "ISO-8859-1");
  EXPECT_EQ(FileImporter::detect_encoding((dir / "curto.csv").string()), "UTF-8");
}

// One case for read_file's choice of reader by file name, given by its expected headers or error
// box.
struct DispatchCase {
  const char* name;
  std::string file_name;
  std::vector<std::string> headers;  // of the bytes "a;b,c\n1;2,3\n"; empty for a failure
  std::string box;                   // the error box, empty when none
};

void PrintTo(const DispatchCase& c, std::ostream* os) { *os << c.name; }

class ReadFile : public testing::TestWithParam<DispatchCase> {};

TEST_P(ReadFile, DispatchesOnLowerCasedExtension) {
  const DispatchCase& c = GetParam();
  TempDir dir;
  // The same bytes for every case; the headers show which reader ran: CSV splits only at the comma
  // ({"a;b", "c"}), TXT prefers the semicolon ({"a", "b,c"}).
  write_file(dir / c.file_name, "a;b,c\n1;2,3\n");
  RecordingMessages messages;
  const FileContents contents = FileImporter::read_file((dir / c.file_name).string(), messages);
  EXPECT_EQ(contents.headers, c.headers);
  if (c.box.empty()) {
    EXPECT_TRUE(messages.boxes.empty());
    EXPECT_TRUE(contents.rows);
  } else {
    // A rejected name gives exactly one box titled "Erro" and no rows.
    EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Erro", c.box}}));
    EXPECT_FALSE(contents.rows);
  }
}

// The extension is taken after the last dot and lower-cased ("dados.csv.Txt" reads as TXT,
// "dados.JSON" is reported as ".json"); names whose only dots lead, such as ".hidden" and "..csv",
// have no extension, and "dados." has the bare ".".
INSTANTIATE_TEST_SUITE_P(
    Names, ReadFile,
    testing::Values(DispatchCase{"csv", "dados.csv", {"a;b", "c"}, ""},
                    DispatchCase{"upper_case_csv", "DADOS.CSV", {"a;b", "c"}, ""},
                    DispatchCase{"txt", "dados.txt", {"a", "b,c"}, ""},
                    DispatchCase{"mixed_case_txt_last_dot", "dados.csv.Txt", {"a", "b,c"}, ""},
                    DispatchCase{"hidden", ".hidden", {}, "Formato de arquivo não suportado: "},
                    DispatchCase{"leading_dots_only", "..csv", {}, "Formato de arquivo não suportado: "},
                    DispatchCase{"no_dot", "sem_extensao", {}, "Formato de arquivo não suportado: "},
                    DispatchCase{"trailing_dot", "dados.", {}, "Formato de arquivo não suportado: ."},
                    DispatchCase{"other", "dados.JSON", {}, "Formato de arquivo não suportado: .json"}),
    [](const testing::TestParamInfo<DispatchCase>& info) { return std::string(info.param.name); });

// The empty exception text from read_csv is appended to the prefix, so the box ends at "Erro ao
// ler arquivo: ".
TEST(ReadFile, EmptyCsvShowsTheBareFailureText) {
  TempDir dir;
  write_file(dir / "vazio.csv", "");
  RecordingMessages messages;
  const FileContents contents = FileImporter::read_file((dir / "vazio.csv").string(), messages);
  EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Erro", "Erro ao ler arquivo: "}}));
  EXPECT_FALSE(contents.rows);
  EXPECT_TRUE(contents.headers.empty());
}

// Unlike an empty CSV, an empty TXT is a successful read: one empty header and zero rows.
TEST(ReadFile, EmptyTxtIsNoFailure) {
  TempDir dir;
  write_file(dir / "vazio.txt", "");
  RecordingMessages messages;
  const FileContents contents = FileImporter::read_file((dir / "vazio.txt").string(), messages);
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_EQ(contents.headers, std::vector<std::string>{""});
  ASSERT_TRUE(contents.rows);
  EXPECT_TRUE(contents.rows->empty());
}

// A missing .txt and a folder named .csv both fail while opening; the box carries the system's
// error text followed by the path.
TEST(ReadFile, UnreadableFilesShowTheSystemText) {
  TempDir dir;
  std::filesystem::create_directory(dir / "pasta.csv");
  const std::string missing = (dir / "ausente.txt").string();
  const std::string folder = (dir / "pasta.csv").string();
  for (const auto& [path, text] :
       {std::pair{missing, "No such file or directory: " + missing}, std::pair{folder, "Is a directory: " + folder}}) {
    RecordingMessages messages;
    const FileContents contents = FileImporter::read_file(path, messages);
    EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Erro", "Erro ao ler arquivo: " + text}}));
    EXPECT_FALSE(contents.rows);
    EXPECT_TRUE(contents.headers.empty());
  }
}

// A pipe named as a text file: opening it to read would wait for a writer, so it is refused at once.
TEST(ReadFile, PipesAreRefusedAtOnce) {
  // Each pipe gets its own name in the same folder, so the second make_fifo does not clash with
  // the first.
  TempDir dir;
  for (const char* name : {"fila.csv", "fila.txt"}) {
    SCOPED_TRACE(name);
    const std::string path = (dir / name).string();
    // The pipe has no writer; a reader that opened it for reading would block here, so this test
    // would hang instead of failing.
    make_fifo(path);
    RecordingMessages messages;
    const FileContents contents = FileImporter::read_file(path, messages);
    EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Erro", "Erro ao ler arquivo: " + path +
                                                                     " não é um arquivo comum (é um pipe, um "
                                                                     "dispositivo ou um soquete); escolha um arquivo "
                                                                     "de dados"}}));
    EXPECT_FALSE(contents.rows);
  }
}

// A header far wider than the rows under it: each short row reads as wide as the headers, padded with
// nulls, but stores only its own cells (100,000 stored nulls would take 400 kB a row).
TEST(ReadFile, ShortRowsUnderAWideHeaderStoreOnlyTheirOwnCells) {
  // 100,000 columns over 1,000 one-cell rows; the memory bound below is 1,001 × 40 = 40,040 bytes,
  // far less than the 400 kB that one fully stored row of nulls would take.
  constexpr size_t kWidth = 100'000;
  constexpr size_t kRows = 1'000;
  std::string bytes = "c0";
  for (size_t k = 1; k < kWidth; ++k) bytes += ",c" + std::to_string(k);
  bytes += "\n";
  // Values 0 to 9 by i % 10, so row i must read back as that single digit.
  for (size_t i = 0; i < kRows; ++i) bytes += std::to_string(i % 10) + "\n";
  // "a,b,," holds four fields, two of them empty and trailing, all within the 100,000 headers, so
  // they read as null without being stored.
  bytes += "a,b,,\n";  // one row wider than one cell, its trailing empties within the headers
  for (const char* name : {"largo.csv", "largo.txt"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    write_file(dir / name, bytes);
    RecordingMessages messages;
    const FileContents contents = FileImporter::read_file((dir / name).string(), messages);
    EXPECT_TRUE(messages.boxes.empty());
    ASSERT_EQ(contents.headers.size(), kWidth);
    ASSERT_TRUE(contents.rows);
    const Rows& rows = *contents.rows;
    ASSERT_EQ(rows.size(), kRows + 1);
    // Sample rows at the start, middle and end; each must report the full header width, with every
    // cell after the first null.
    for (const size_t i : {size_t{0}, size_t{7}, kRows - 1}) {
      const Rows::Row row = rows[i];
      ASSERT_EQ(row.size(), kWidth);
      EXPECT_EQ(row[0], std::optional<std::string_view>(std::to_string(i % 10)));
      for (const size_t k : {size_t{1}, size_t{2}, kWidth / 2, kWidth - 1}) EXPECT_EQ(row[k], std::nullopt) << k;
    }
    const Rows::Row wider = rows[kRows];
    ASSERT_EQ(wider.size(), kWidth);
    EXPECT_EQ(wider[1], std::optional<std::string_view>("b"));
    EXPECT_EQ(wider[2], std::nullopt);
    EXPECT_EQ(wider[kWidth - 1], std::nullopt);
    // Bounds the whole table, including the wider last row, at about 40 bytes a row.
    EXPECT_LE(rows.memory_bytes(), (kRows + 1) * 40);
  }
}

// Lines of empty fields and empty lines cost less than twice the file: the nulls that end a row within the
// headers' width are not stored, nor is the padding of a short row or a wider row's run of nulls, and a row's
// count takes a byte.
TEST(ReadFile, EmptyFieldsAndLinesCostLessThanTwiceTheFile) {
  // Each of the 20,000 loops writes a line of 7 delimiters (8 empty fields), a line with one
  // delimiter (2 empty fields) and an empty line: 11 bytes.
  constexpr size_t kLines = 20'000;
  for (const char delimiter : {',', ';'}) {
    const bool csv = delimiter == ',';
    SCOPED_TRACE(csv ? "csv" : "txt");
    const std::string d(1, delimiter);
    std::string bytes = "a" + d + "b" + d + "c" + d + "d" + d + "e" + d + "f" + d + "g" + d + "h\n";
    for (size_t i = 0; i < kLines; ++i) bytes += std::string(7, delimiter) + "\n" + d + "\n\n";
    // 1,000,000 delimiters give 1,000,001 empty fields, far past the 8 headers, so this row keeps
    // its own width.
    bytes += std::string(1'000'000, delimiter) + "\n";  // a line far wider than the headers
    bytes += "x" + d + d + "z\n";
    TempDir dir;
    const std::string path = dir.file(csv ? "vazios.csv" : "vazios.txt");
    write_file(path, bytes);
    const FileContents contents = csv ? FileImporter::read_csv(path) : FileImporter::read_txt(path);
    ASSERT_TRUE(contents.rows);
    const Rows& rows = *contents.rows;
    // TXT skips the empty lines.
    ASSERT_EQ(rows.size(), kLines * (csv ? 3 : 2) + 2);
    // The wide line is second to last; its 1,000,001 cells must all read as null, checked at the
    // ends and around the header width.
    const Rows::Row wide = rows[rows.size() - 2];
    ASSERT_EQ(wide.size(), 1'000'001u);
    for (const size_t k : {size_t{0}, size_t{7}, size_t{8}, size_t{1'000'000}}) EXPECT_EQ(wide[k], std::nullopt) << k;
    // rows[0] is a 7-delimiter line, rows[1] a single-delimiter line padded to 8, and rows[2] in
    // CSV an empty line that reads as 8 nulls.
    for (const size_t i : {size_t{0}, size_t{1}, size_t{2}, rows.size() / 2, rows.size() - 3}) {
      ASSERT_EQ(rows[i].size(), 8u) << i;
      for (size_t k = 0; k < 8; ++k) EXPECT_EQ(rows[i][k], std::nullopt) << i << ", " << k;
    }
    // "x,,z" gives three fields: the empty middle reads as null, and the row is padded with nulls
    // to the 8 headers.
    const Rows::Row last = rows[rows.size() - 1];
    ASSERT_EQ(last.size(), 8u);
    EXPECT_EQ(last[0], std::optional<std::string_view>("x"));
    EXPECT_EQ(last[1], std::nullopt);
    EXPECT_EQ(last[2], std::optional<std::string_view>("z"));
    EXPECT_EQ(last[7], std::nullopt);
    // The file is about 1,220,022 bytes (16 header, 220,000 loop, 1,000,001 wide, 5 last), so the
    // table may use at most twice that.
    EXPECT_LE(rows.memory_bytes(), 2 * bytes.size());
  }
}

// Some tens of kilobytes, so that a cut leaves whole pages of the old length beyond the new end.
std::string numbered_lines() {
  // 4,000 lines of about 23 bytes each, with two-byte accented letters, so cut points can fall
  // inside a line or inside a letter.
  std::string text = "id,cidade\n";
  for (int i = 0; i < 4000; ++i) text += std::to_string(i) + ",S\u00e3o Jo\u00e3o del-Rei\n";
  return text;
}

struct ChangeCase {
  const char* name;
  // The pass whose hook call performs the change: kDetection changes the file during detection,
  // kRead between the two passes.
  TextPass when;
  // The file's length after the change; longer than the file appends to it.
  size_t new_length;
  // How the box says the file changed, when the read fails; empty when the read gives what a read of the
  // changed file gives.
  std::string changed;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class FileChangedWhileRead : public testing::TestWithParam<ChangeCase> {};

// Shrinking truncates the file in place; growing appends 'x' bytes in append mode so the existing
// content stays as it was.
void change_length(const std::filesystem::path& path, size_t length) {
  const size_t now = std::filesystem::file_size(path);
  if (length <= now) {
    std::filesystem::resize_file(path, length);
  } else {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << std::string(length - now, 'x');
  }
}

// A file cut or still written while it is read (an export in progress, a network share) never ends
// the program: what the detection pass sees is read, and a read pass that sees another length fails.
TEST_P(FileChangedWhileRead, FailsOrReadsWhatIsThere) {
  const ChangeCase& c = GetParam();
  const std::string original = numbered_lines();
  for (const char* name : {"exportando.csv", "exportando.txt"}) {
    SCOPED_TRACE(name);
    TempDir dir;
    const std::filesystem::path path = dir / name;
    write_file(path, original);
    int calls = 0;
    // The hook is called once for each pass it is given; the test expects exactly two calls, and
    // it changes the file only in the call for c.when.
    const TextPassHook change = [&](TextPass pass) {
      ++calls;
      if (pass == c.when) change_length(path, c.new_length);
    };
    RecordingMessages messages;
    const FileContents contents = FileImporter::read_file(path.string(), messages, change);
    EXPECT_EQ(calls, 2);
    // A named change means the read must fail with a box saying whether the file shrank
    // ("diminuiu") or grew ("cresceu"); only the start of the text is compared.
    if (!c.changed.empty()) {
      ASSERT_EQ(messages.boxes.size(), 1u);
      EXPECT_EQ(messages.boxes[0].title, "Erro");
      const std::string start =
          "Erro ao ler arquivo: o arquivo " + path.string() + " " + c.changed + " enquanto era lido";
      EXPECT_EQ(messages.boxes[0].text.substr(0, start.size()), start);
      EXPECT_FALSE(contents.rows);
      // Goes on to the other file name; the comparison with a read of a file changed beforehand
      // applies only when no failure is expected.
      continue;
    }
    // The same file, changed before the read began.
    const std::filesystem::path before = dir / ("antes_" + std::string(name));
    // Builds the same change before any read starts, so its result is what the read during the
    // change must equal, boxes included.
    write_file(before, original);
    change_length(before, c.new_length);
    RecordingMessages expected_messages;
    const FileContents expected = FileImporter::read_file(before.string(), expected_messages);
    EXPECT_EQ(messages.boxes, expected_messages.boxes);
    EXPECT_EQ(contents.headers, expected.headers);
    ASSERT_EQ(contents.rows.has_value(), expected.rows.has_value());
    if (contents.rows) {
      EXPECT_EQ(cells_of(*contents.rows), cells_of(*expected.rows));
    }
  }
}

// "id,cidade\n" is 10 bytes and "0,S" 3 more, so a length of 14 keeps only the first byte of the
// two-byte "ã"; 10,001 falls inside a line; 200,000 grows the file past its length. A cut during
// detection must read what is left; a cut or growth between the passes must fail.
INSTANTIATE_TEST_SUITE_P(
    Files, FileChangedWhileRead,
    testing::Values(ChangeCase{"cut_inside_a_line_during_detection", TextPass::kDetection, 10'001, ""},
                    ChangeCase{"cut_to_nothing_during_detection", TextPass::kDetection, 0, ""},
                    ChangeCase{"cut_between_the_passes", TextPass::kRead, 10'001, "diminuiu"},
                    ChangeCase{"cut_inside_a_letter_between_the_passes", TextPass::kRead, 14, "diminuiu"},
                    ChangeCase{"grown_between_the_passes", TextPass::kRead, 200'000, "cresceu"}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

}  // namespace
