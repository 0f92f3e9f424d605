/*
 * Tests the text helpers in common/text.h, mostly through tables of cases checked with EXPECT_EQ
 * and labelled by the case's name so that a failing row is identified. The helpers covered are
 * trimming by the program's own whitespace set, full lowercase mapping, UTF-8 validation, UTF-16
 * conversion with U+FFFD replacement, line folding, cutting to kMaxShownChars characters, and the
 * two display transforms printable and show_invisible. No test shares state with another.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace {

// One row of the trim table; name is streamed after a failed check so the report says which row
// broke.
struct TrimCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(Text, TrimRemovesTheProgramsWhiteSpaceOnly) {
  const TrimCase cases[] = {
      {"ascii", " \t\r\n\v\f a b \t", "a b"},
      {"no_break_and_ideographic", "\u00A0\u3000x\u3000\u00A0", "x"},
      {"information_separators", "\x1c\x1d\x1ex\x1f", "x"},
      {"next_line_and_line_separator", "\u0085\u2028x\u2029", "x"},
      {"byte_order_mark_is_not_space", "\uFEFFx\uFEFF", "\uFEFFx\uFEFF"},
      {"zero_width_space_is_not_space", "\u200Bx\u200B", "\u200Bx\u200B"},
      {"only_space", " \u00A0\t", ""},
      {"inner_space_kept", " 12,50 ", "12,50"},
      {"malformed_bytes_kept", " \xC3 ", "\xC3"},
      {"accent_at_the_end", "ação ", "ação"},
  };
  // EXPECT_EQ does not stop the loop, so every row is checked and each failure carries its own
  // name.
  for (const auto& c : cases) EXPECT_EQ(text::trim(c.input), c.expected) << c.name;
}

TEST(Text, TrimKeepingTabsKeepsLeadingAndTrailingTabs) {
  // The leading space goes and both tabs stay; at the end the space and U+00A0 go while the tab
  // before them stays, giving "\t\ta\t".
  EXPECT_EQ(text::trim_keeping_tabs(" \t\ta\t \u00A0"), "\t\ta\t");
  EXPECT_EQ(text::trim_keeping_tabs("  "), "");
}

TEST(Text, LowerCaseUsesFullMappingAndFinalSigma) {
  EXPECT_EQ(text::to_lower("NOME"), "nome");
  EXPECT_EQ(text::to_lower("İ"), "i\u0307");  // one character becomes two
  EXPECT_EQ(text::to_lower("ΟΔΟΣ"), "οδος");  // final sigma
  // A sigma that does not end a word stays the medial σ, the counterpart of the final-sigma case
  // above.
  EXPECT_EQ(text::to_lower("ΣΑ"), "σα");
  EXPECT_EQ(text::to_lower("Conceição"), "conceição");
  EXPECT_EQ(text::to_lower(""), "");
}

TEST(Text, Utf8Validation) {
  EXPECT_TRUE(text::is_valid_utf8("São Paulo 😀"));
  EXPECT_FALSE(text::is_valid_utf8("S\xE3o"));            // Latin-1 byte
  EXPECT_FALSE(text::is_valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(text::is_valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(text::is_valid_utf8("abcdefgh\xE2\x82"));  // truncated after the fast path
}

TEST(Text, Utf16RoundTripsEveryPlaneAndReplacesWhatIsNoText) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"empty", "", u""},
      {"ascii_and_latin", "Ação, é", u"A\u00e7\u00e3o, \u00e9"},
      {"three_bytes", "日本 —", u"\u65e5\u672c \u2014"},
      {"astral_plane_as_a_surrogate_pair", "😀x", std::u16string{0xD83D, 0xDE00, u'x'}},
  };
  // Each case is checked both ways, so conversion of well-formed text must be lossless, the
  // surrogate pair for 😀 included.
  for (const Case& c : cases) {
    EXPECT_EQ(text::to_utf16(c.utf8), c.utf16) << c.name;
    EXPECT_EQ(text::from_utf16(c.utf16), c.utf8) << c.name;
  }
  EXPECT_EQ(text::to_utf16("a\xC3"), u"a\uFFFD");                        // a malformed byte
  EXPECT_EQ(text::from_utf16(std::u16string{u'a', 0xD83D}), "a\uFFFD");  // a high surrogate at the end
  EXPECT_EQ(text::from_utf16(std::u16string{0xDE00, u'b'}), "\uFFFDb");  // a low surrogate alone
  EXPECT_EQ(text::from_utf16(std::u16string{0xD83D, u'c'}), "\uFFFDc");  // a high surrogate before no low one
}

TEST(Text, FoldLinesJoinsMessageLines) {
  EXPECT_EQ(text::fold_lines("ERROR:  bad value\nCONTEXT:  x\n"), "ERROR:  bad value CONTEXT:  x");
  // The "\r\n" and the spaces after it collapse into one space, and the trailing newline is
  // dropped.
  EXPECT_EQ(text::fold_lines("a\r\n   b\n"), "a b");
}

TEST(Text, TextsForABoxAreCutAfterAThousandCharacters) {
  // The cases are built from n, so they follow any change to kMaxShownChars.
  const size_t n = text::kMaxShownChars;
  const std::string a(n, 'a');
  const struct {
    const char* name;
    std::string input;
    std::string cut;
  } cases[] = {
      {"short", "abc", "abc"},
      {"empty", "", ""},
      {"exactly the limit", a, a},
      {"one over", a + "b", a + "…"},
      {"counted in characters, not bytes", std::string(n - 1, 'a') + "çãé", std::string(n - 1, 'a') + "ç…"},
      {"a character of four bytes kept whole", std::string(n - 1, 'a') + "😀😀", std::string(n - 1, 'a') + "😀…"},
      {"a malformed byte counts as one", std::string(n - 1, 'a') + "\xC3xy", std::string(n - 1, 'a') + "\xC3…"},
  };
  // In "counted in characters", n-1 'a's plus ç reach exactly n characters, so ç is kept whole
  // although it is two bytes, and the ellipsis replaces the rest.
  for (const auto& c : cases) EXPECT_EQ(text::cut_for_box(c.input), c.cut) << c.name;
  const std::string huge(10'000'000, '1');
  // Ten million bytes are cut to n characters before quoting; the ellipsis sits inside the closing
  // quote.
  EXPECT_EQ(text::quoted_for_box(huge), "\"" + huge.substr(0, n) + "…\"");
  EXPECT_EQ(text::quoted_for_box("x"), "\"x\"");
}

TEST(Text, PrintableReplacesControlsAndMalformedBytesOneForOne) {
  const struct {
    const char* name;
    std::string input, shown;
  } cases[] = {
      {"plain and accented kept", "Conceição €😀", "Conceição €😀"},
      {"C0 controls, DEL and NUL", std::string("a\001b\033[2Jc\177") + '\0' + "d", "a\uFFFDb\uFFFD[2Jc\uFFFD\uFFFDd"},
      {"a tab becomes a space", "a\tb", "a b"},
      {"C1 controls (U+0085, U+009B)", "a\u0085b\u009Bc", "a\uFFFDb\uFFFDc"},
      {"each malformed byte", "a\xC3\xFF\xED\xA0\x80z", "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDz"},
      {"a well-formed U+FFFD stays one", "a\uFFFDb", "a\uFFFDb"},
  };
  for (const auto& c : cases) {
    const std::string shown = text::printable(c.input);
    EXPECT_EQ(shown, c.shown) << c.name;
    // The output must itself be valid UTF-8, which each malformed byte becoming one whole U+FFFD
    // makes possible.
    EXPECT_TRUE(text::is_valid_utf8(shown)) << c.name;
  }
}

// A direction control or a zero-width character is shown by its code point, so that a name or a message
// reads as it is: "clientes\u202Etxt.exe" would be drawn "clientesexe.txt", and two names that differ only in a
// U+200B would look alike. printable writes them the same way among its other replacements.
TEST(Text, InvisibleFormatCharactersAreShownByTheirCodePoints) {
  const struct {
    const char* name;
    std::string input, shown;
  } cases[] = {
      {"right-to-left override", "clientes\u202Etxt.exe", "clientes<U+202E>txt.exe"},
      {"isolate and its end", "a\u2066b\u2069c", "a<U+2066>b<U+2069>c"},
      {"zero-width space inside a word", "no\u200Bme", "no<U+200B>me"},
      {"marks and embeddings", "\u200E\u200F\u202A\u202B\u202C\u202D\u061C",
       "<U+200E><U+200F><U+202A><U+202B><U+202C><U+202D><U+061C>"},
      {"joiners, word joiner, byte-order mark", "\u200C\u200D\u2060\uFEFFx", "<U+200C><U+200D><U+2060><U+FEFF>x"},
      {"soft hyphen and Hangul filler", "a\u00ADb\u3164", "a<U+00AD>b<U+3164>"},
      {"a tag character has five digits", "x\U000E0041", "x<U+E0041>"},
      {"visible neighbours kept", "Conceição \u2067€\u2069 😀", "Conceição <U+2067>€<U+2069> 😀"},
      {"nothing to show", "vendas 2024", "vendas 2024"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::show_invisible(c.input), c.shown) << c.name;
    // The same table checks both functions, so for these inputs printable must give exactly the
    // <U+XXXX> form that show_invisible gives.
    EXPECT_EQ(text::printable(c.input), c.shown) << c.name;
  }
  // Only printable folds what a line cannot hold; show_invisible keeps line breaks and bytes for a box.
  EXPECT_EQ(text::show_invisible("a\n\u202Eb\xFF"), "a\n<U+202E>b\xFF");
  // Here the line break and the byte 0xFF each become one U+FFFD, while the override is still
  // shown as <U+202E>.
  EXPECT_EQ(text::printable("a\n\u202Eb\xFF"), "a\uFFFD<U+202E>b\uFFFD");
}

}  // namespace
