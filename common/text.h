#pragma once
// Unicode helpers on UTF-8 std::string: the program's white space set, trimming, the full lower-case
// mapping and the conversion to and from UTF-16. Stateless; every function is pure and returns views
// into its argument where it can.
// Lower-case name: free functions, no class to name the file after.
#include <string>
#include <string_view>

namespace text {

// Unicode White_Space plus the information separators U+001C..U+001F. U+FEFF and U+200B are not in it.
bool is_white_space(char32_t c);

// Removes white space at both ends (or one end) of a UTF-8 text. Malformed bytes are never white space.
std::string_view trim(std::string_view s);
std::string_view trim_left(std::string_view s);
std::string_view trim_right(std::string_view s);

// Like trim, but a tab is kept: for lines whose fields are separated by tabs.
std::string_view trim_keeping_tabs(std::string_view s);

// The Unicode default full lower-case conversion (one character may become several; final sigma applies).
std::string to_lower(std::string_view s);

// Decodes the code point that starts at s[i] and advances i past it; a malformed byte decodes to
// U+FFFD and advances by one.
char32_t next_code_point(std::string_view s, size_t& i);

// Appends the UTF-8 encoding of c.
void append_utf8(std::string& out, char32_t c);

// The UTF-16 code units (native byte order, no byte-order mark) of a UTF-8 text, as the wide-character APIs
// of the platform take them; a malformed byte becomes U+FFFD.
std::u16string to_utf16(std::string_view s);

// The UTF-8 text of UTF-16 code units; an unpaired surrogate becomes U+FFFD.
std::string from_utf16(std::u16string_view s);

// True when every byte sequence of s is well-formed UTF-8 (no surrogates, no overlongs).
bool is_valid_utf8(std::string_view s);

// Joins the lines of a multi-line message with single spaces and trims the result.
std::string fold_lines(std::string_view s);

// A text shown in a box is cut after this many characters: a box's layout time grows with its text, so a
// huge one would freeze the window before it appears, and no one reads past this.
inline constexpr size_t kMaxShownChars = 1000;

// s itself when it has at most `max_chars` characters (code points), else its first `max_chars` followed by
// "…". Only the kept part is copied, however long s is.
std::string cut_after(std::string_view s, size_t max_chars);
// cut_after(s, kMaxShownChars).
std::string cut_for_box(std::string_view s);
// The text between double quotes, cut as cut_for_box does: for a value quoted in a failure's text.
std::string quoted_for_box(std::string_view s);

// True for a character that changes how the text around it is drawn, or takes no room, without being seen:
// the direction controls (U+061C, U+200E, U+200F, U+202A..U+202E, U+2066..U+2069), the zero-width and
// invisible characters (U+00AD, U+034F, U+115F, U+1160, U+17B4, U+17B5, U+180E, U+200B..U+200D,
// U+2060..U+2064, U+206A..U+206F, U+3164, U+FEFF, U+FFA0, the tags U+E0000..U+E007F) and the line and
// paragraph separators U+2028, U+2029. "clientes\u202Etxt.exe" is drawn as "clientesexe.txt".
bool is_invisible_format(char32_t c);

// s with each character for which is_invisible_format holds written as "<U+XXXX>" (upper-case hexadecimal,
// four digits or more), and everything else as it is, line breaks and malformed bytes included: for a text
// that is shown as several lines (a box).
std::string show_invisible(std::string_view s);

// s with each tab made a space, each other control character (U+0000..U+001F, U+007F..U+009F) and each
// malformed byte made U+FFFD, and each invisible format character written as show_invisible writes it, so
// that a text from outside (a server's message, a table's or a file header's name) puts no raw byte in a
// line and shows what it holds.
std::string printable(std::string_view s);

}  // namespace text
