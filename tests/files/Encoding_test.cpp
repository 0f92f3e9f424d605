/*
 * Tests the stages that turn a CSV file's bytes into text: EncodingDetector names an encoding and
 * checks UTF-8 validity, TextDecoder converts bytes in that encoding, and FileImporter joins them
 * for a file on disk. Each parameterized suite runs its cases both whole and either fed one byte
 * at a time or through a temporary file, so state carried between chunks must give the answer of a
 * single pass. The closing tests cover the mapping from detected names to converter names, the
 * no-copy path for valid UTF-8, and the error for a name with no converter.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/EncodingDetector.h"
#include "files/FileImporter.h"
#include "files/TextDecoder.h"
#include "tests/support/TempDir.h"
#include "tests/support/test_env.h"
#include "tests/support/utf16_samples.h"

namespace {

// detector_name is the raw guess; encoding is what the importer decodes with after its own rules,
// such as valid UTF-8 winning over a code-page guess and empty input giving lower-case utf-8.
struct DetectionCase {
  const char* name;
  std::string bytes;
  std::string detector_name;              // what uchardet 0.0.7 says
  std::string encoding;                   // what we decode with
  std::optional<std::string> first_cell;  // of the first data row read from a file; none: no data row to read
};

void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

class Detection : public testing::TestWithParam<DetectionCase> {};

// over() sees the whole input at once, and both the raw guess and the chosen encoding are
// compared, so a change to either shows here.
TEST_P(Detection, NamesTheEncoding) {
  const EncodingDetector detector = EncodingDetector::over(GetParam().bytes);
  EXPECT_EQ(detector.detector_name(), GetParam().detector_name);
  EXPECT_EQ(detector.encoding(), GetParam().encoding);
}

// A file of the bytes is named the same, and read with that encoding: each name that uchardet gives a few
// lines of Portuguese names, though no Portuguese export uses its code page, is read with the WINDOWS-1252
// table.
TEST_P(Detection, AFileOfThemIsReadWithIt) {
  // The same bytes go through the file path. first_cell is the first cell of the first data row,
  // which is why ascii, a header line only, has none. rows and the cell are asserted present
  // before they are dereferenced.
  const DetectionCase& c = GetParam();
  TempDir dir;
  write_file(dir / "dados.csv", c.bytes);
  const std::string path = (dir / "dados.csv").string();
  EXPECT_EQ(FileImporter::detect_encoding(path), c.encoding);
  if (!c.first_cell) return;
  const FileContents contents = FileImporter::read_csv(path);
  ASSERT_TRUE(contents.rows);
  ASSERT_GE(contents.rows->size(), 1u);
  const auto cell = (*contents.rows)[0][0];
  ASSERT_TRUE(cell);
  EXPECT_EQ(std::string(*cell), *c.first_cell);
}

// ASCII becomes UTF-8, and short valid UTF-8 named after a code page is still UTF-8. Otherwise the
// detector's name is kept, and first_cell is what a file decodes to under it.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, Detection,
    testing::Values(
        DetectionCase{"empty", "", "", "utf-8", std::nullopt},
        DetectionCase{"ascii", "Nome,Idade\n", "ASCII", "UTF-8", std::nullopt},
        DetectionCase{"utf8", "Nome,Cidade\nAna,S\u00e3o Paulo\nJos\u00e9,Concei\u00e7\u00e3o\n", "UTF-8", "UTF-8",
                      "Ana"},
        DetectionCase{"utf8_bom", "\xEF\xBB\xBFNome,Cidade\nAna,a\u00e7\u00e3o\n", "UTF-8", "UTF-8", "Ana"},
        // uchardet guesses a code page for these short UTF-8 texts; valid UTF-8 wins.
        DetectionCase{"utf8_named_ibm852", "Nome,Endere\u00e7o\nAna,Rua A\n", "IBM852", "UTF-8", "Ana"},
        DetectionCase{"utf8_named_windows1250", "Cidade\nBel\u00e9m\n", "WINDOWS-1250", "UTF-8", "Bel\u00e9m"},
        DetectionCase{"windows1252", "Nome,Cidade\nAna,S\xE3o Paulo\nJos\xE9,Concei\xE7\xE3o\nBeto,a\xE7\xE3o\n",
                      "ISO-8859-1", "ISO-8859-1", "Ana"},
        DetectionCase{"windows1252_quotes_and_euro", "Nome,Obs\nAna,\x93oi\x94 \x80 5\n", "ISO-8859-1", "ISO-8859-1",
                      "Ana"},
        DetectionCase{"utf16le_bom", utf16le_with_bom(), "UTF-16", "UTF-16", "Jo\u00e3o"},
        // Short Latin files that uchardet names after another code page.
        DetectionCase{"jose_natal", "Nome,Cidade\nJos\xE9,Natal\n", "MAC-CENTRALEUROPE", "MAC-CENTRALEUROPE", "José"},
        DetectionCase{"ibm852", "Nome\nLucas Ara\xFAjo\n", "IBM852", "IBM852", "Lucas Araújo"},
        DetectionCase{"iso8859_13", "Nome\nJo\xE3o Lopes\n", "ISO-8859-13", "ISO-8859-13", "João Lopes"},
        DetectionCase{"iso8859_10",
                      "Nome\nFelipe Magalh\xE3"
                      "es\nIn\xEAs Vieira\nDaniel Almeida\n",
                      "ISO-8859-10", "ISO-8859-10", "Felipe Magalhães"},
        DetectionCase{"iso8859_2",
                      "Nome\nJos\xE9 Ara\xFAjo\nRafael Mendes\nGustavo Magalh\xE3"
                      "es\nLucas Nunes\n",
                      "ISO-8859-2", "ISO-8859-2", "José Araújo"},
        DetectionCase{"windows1250",
                      "Nome\nIn\xEAs Guimar\xE3"
                      "es\n",
                      "WINDOWS-1250", "WINDOWS-1250", "Inês Guimarães"},
        DetectionCase{"windows1258",
                      "Nome\r\nM\xF4nica Guimar\xE3"
                      "es\r\n",
                      "WINDOWS-1258", "WINDOWS-1258", "Mônica Guimarães"},
        // ICU has no VISCII converter: the read failed before.
        DetectionCase{"viscii", "Nome\nS\xF4nia Silva\n", "VISCII", "VISCII", "Sônia Silva"}),
    [](const testing::TestParamInfo<DetectionCase>& info) { return std::string(info.param.name); });

struct Utf8Case {
  const char* name;
  std::string bytes;
  bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Check : public testing::TestWithParam<Utf8Case> {};

// The check carries its state across chunks: fed one byte at a time it agrees with the whole input.
TEST_P(Utf8Check, WholeAndByteByByte) {
  EXPECT_EQ(EncodingDetector::over(GetParam().bytes).valid_utf8(), GetParam().valid);
  // finish ends the check, so a sequence still open at the end, as in truncated_at_end, is judged
  // only here.
  EncodingDetector detector;
  for (const char c : GetParam().bytes) detector.feed(std::string_view(&c, 1));
  detector.finish();
  EXPECT_EQ(detector.valid_utf8(), GetParam().valid);
}

// The cases test both edges of the accepted range: highest_code_point passes and beyond_u10ffff
// fails. Overlong forms and surrogates fail, and a lead byte followed by ASCII fails though each
// byte alone is legal somewhere.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Check,
    testing::Values(Utf8Case{"ascii_longer_than_a_word", "abcdefghijklmnopqrstuvwxyz", true},
                    Utf8Case{"two_three_four_bytes", "\u00e7\u20ac\U0001F600 ok", true},
                    Utf8Case{"highest_code_point", "\xF4\x8F\xBF\xBF", true}, Utf8Case{"latin1_byte", "S\xE3o", false},
                    Utf8Case{"overlong_two_bytes", "\xC0\x80", false},
                    Utf8Case{"overlong_three_bytes", "\xE0\x9F\xBF", false},
                    Utf8Case{"surrogate", "\xED\xA0\x80", false}, Utf8Case{"beyond_u10ffff", "\xF4\x90\x80\x80", false},
                    Utf8Case{"stray_continuation", "a\x80", false}, Utf8Case{"truncated_at_end", "abc\xE2\x82", false},
                    Utf8Case{"lead_byte_then_ascii",
                             "\xC3"
                             "a",
                             false}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string encoding;
  std::string text;
};

void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decoding, WholeInput) {
  EXPECT_EQ(TextDecoder::decode_all(GetParam().bytes, GetParam().encoding), GetParam().text);
}

// A sequence or byte-order mark split between chunks decodes as if it had come in one piece.
TEST_P(Decoding, OneByteAtATime) {
  // Each decode call returns only what is complete so far and holds partial bytes, including a
  // partial byte-order mark, until later bytes or finish settle them.
  TextDecoder decoder(GetParam().encoding, false);
  std::string text;
  for (const char c : GetParam().bytes) text += decoder.decode(std::string_view(&c, 1));
  text += decoder.finish();
  EXPECT_EQ(text, GetParam().text);
}

// A bad or truncated sequence becomes one U+FFFD, including a start that only looks like a
// byte-order mark and an odd trailing UTF-16 byte. A byte-order mark is dropped only at the very
// start.
INSTANTIATE_TEST_SUITE_P(
    Texts, Decoding,
    testing::Values(DecodeCase{"windows1252", "S\xE3o Paulo, Concei\xE7\xE3o, a\xE7\xE3o", "WINDOWS-1252",
                               "S\u00e3o Paulo, Concei\u00e7\u00e3o, a\u00e7\u00e3o"},
                    // Read with the WINDOWS-1252 table: 0x80..0x9F are letters and signs, not C1 controls.
                    DecodeCase{"latin1_name_uses_windows1252_table",
                               "\x93"
                               "a\xE7\xE3o\x94 \x80",
                               "ISO-8859-1", "\u201ca\u00e7\u00e3o\u201d \u20ac"},
                    DecodeCase{"utf8_bom_dropped", "\xEF\xBB\xBF\"Nome\"", "UTF-8", "\"Nome\""},
                    DecodeCase{"utf8_bom_alone", "\xEF\xBB\xBF", "UTF-8", ""},
                    DecodeCase{"utf8_bom_only_at_start", "a\xEF\xBB\xBF", "UTF-8", "a\uFEFF"},
                    DecodeCase{"utf8_shorter_than_a_bom", "\xEF\xBB", "UTF-8", "\uFFFD"},
                    DecodeCase{"utf8_invalid_byte",
                               "a\xFF"
                               "b",
                               "UTF-8", "a\uFFFDb"},
                    DecodeCase{"utf8_truncated_at_end", "a\xC3", "UTF-8", "a\uFFFD"},
                    DecodeCase{"utf16le_bom_dropped_line_ends_kept", utf16le_with_bom(), "UTF-16",
                               "Nome,Cidade\r\nJo\u00e3o,Bel\u00e9m\r\n"},
                    DecodeCase{"utf16_odd_byte_at_end",
                               std::string("\xFF\xFE"
                                           "a\0",
                                           4) +
                                   "b",
                               "UTF-16", "a\uFFFD"},
                    // ICU's own substitution would give U+001A for these single bytes of multi-byte code pages.
                    DecodeCase{"shift_jis_invalid_byte", "a\x80z", "SHIFT_JIS", "a\uFFFDz"},
                    DecodeCase{"euc_kr_invalid_byte", "a\xFFz", "EUC-KR", "a\uFFFDz"},
                    DecodeCase{"euc_jp_invalid_byte", "a\xA0z", "EUC-JP", "a\uFFFDz"}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

// With true as the second argument, valid UTF-8 comes back as a view into the caller's bytes just
// past the 3-byte mark, so those bytes must outlive the view; finish then has nothing left to
// give.
TEST(TextDecoder, ValidUtf8PassesThroughWithoutItsByteOrderMark) {
  TextDecoder decoder("UTF-8", true);
  const std::string bytes = "\xEF\xBB\xBFNome,Endere\u00e7o\n";
  const std::string_view text = decoder.decode(bytes);
  EXPECT_EQ(text, "Nome,Endere\u00e7o\n");
  EXPECT_EQ(text.data(), bytes.data() + 3);  // no copy
  EXPECT_EQ(decoder.finish(), "");
}

// The constructor throws std::runtime_error for a name with no converter, and the message names
// the encoding and the converter's error code; reaching the line after it counts as a failure.
TEST(TextDecoder, NameWithoutConverterFails) {
  for (const std::string name : {"ISO-8859-16", "X-ISO-10646-UCS-4-3412"}) {
    try {
      TextDecoder decoder(name, false);
      ADD_FAILURE() << name << " opened";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "codificação desconhecida: " + name + " (U_FILE_ACCESS_ERROR)");
    }
  }
}

// ISO-8859-1 in either case, IBM852 and mac-centraleurope map to windows-1252; the other names
// shown come back unchanged, in their own case.
TEST(TextDecoder, ConverterNames) {
  EXPECT_EQ(TextDecoder::converter_name("ISO-8859-1"), "windows-1252");
  EXPECT_EQ(TextDecoder::converter_name("iso-8859-1"), "windows-1252");
  EXPECT_EQ(TextDecoder::converter_name("IBM852"), "windows-1252");
  EXPECT_EQ(TextDecoder::converter_name("mac-centraleurope"), "windows-1252");
  EXPECT_EQ(TextDecoder::converter_name("ISO-8859-15"), "ISO-8859-15");
  EXPECT_EQ(TextDecoder::converter_name("WINDOWS-1251"), "WINDOWS-1251");
  EXPECT_EQ(TextDecoder::converter_name("SHIFT_JIS"), "SHIFT_JIS");
}

}  // namespace
