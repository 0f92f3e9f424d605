/*
 * Gives strict UTF-8 decoding and encoding and builds the other helpers on it. sequence_length
 * accepts only well-formed sequences, and next_code_point turns each rejected byte into U+FFFD.
 * Trimming, UTF-16 conversion, truncation and display escaping all walk texts one code point at a
 * time through next_code_point. Lower-casing is left to an ICU case map that is opened on each
 * call and closed by CaseMapCloser.
 */
#include "common/text.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace text {
namespace {

// Lets unique_ptr close the ICU case map on every exit from to_lower, including the throws.
struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// Continuation bytes have the form 10xxxxxx.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence at s[i], or 0 when it is malformed.
size_t sequence_length(std::string_view s, size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return 1;
  const size_t left = s.size() - i;
  auto at = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // Lead bytes 0xC0 and 0xC1 are excluded because they could only encode overlong forms of ASCII.
  if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && is_continuation(at(1)) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3 || !is_continuation(at(1)) || !is_continuation(at(2))) return 0;
    if (b0 == 0xE0 && at(1) < 0xA0) return 0;   // overlong
    if (b0 == 0xED && at(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4 || !is_continuation(at(1)) || !is_continuation(at(2)) || !is_continuation(at(3))) return 0;
    if (b0 == 0xF0 && at(1) < 0x90) return 0;   // overlong
    if (b0 == 0xF4 && at(1) >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  // Lone continuation bytes 0x80..0xBF and lead bytes 0xF5..0xFF reach here and are malformed.
  return 0;
}

}  // namespace

bool is_white_space(char32_t c) {
  // The ASCII set is tab through carriage return, space and U+001C..U+001F; every other code point
  // is decided by ICU's u_isUWhiteSpace.
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || c == 0x20 || (c >= 0x1C && c <= 0x1F);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

char32_t next_code_point(std::string_view s, size_t& i) {
  const size_t n = sequence_length(s, i);
  if (n == 0) {
    // Moving on by only one byte lets decoding resume at the next byte.
    ++i;
    return 0xFFFD;
  }
  const auto b0 = static_cast<unsigned char>(s[i]);
  // The lead byte keeps its payload bits and each continuation adds six; for example, C3 A9 gives
  // (0x03 << 6) | 0x29 = U+00E9.
  char32_t c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return c;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::u16string to_utf16(std::string_view s) {
  std::u16string out;
  // UTF-16 never needs more units than UTF-8 has bytes, because a 4-byte sequence becomes 2 units.
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t c = next_code_point(s, i);
    if (c < 0x10000) {
      out.push_back(static_cast<char16_t>(c));
    } else {
      // For example, U+1F600 minus 0x10000 is 0xF600, which gives the high unit 0xD83D and the low
      // unit 0xDE00.
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    }
  }
  return out;
}

std::string from_utf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char32_t unit = s[i];
    // A high surrogate followed by a low one is combined into one code point, and i skips both
    // units.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (s[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      append_utf8(out, U'\uFFFD');
    } else {
      append_utf8(out, unit);
    }
  }
  return out;
}

std::string_view trim_left(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t next = i;
    const char32_t c = next_code_point(s, next);
    if (!is_white_space(c) || (c == 0xFFFD && next - i == 1)) break;
    i = next;
  }
  return s.substr(i);
}

std::string_view trim_right(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    // Steps back over up to three continuation bytes to find where the last code point starts.
    size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(s[start]))) --start;
    size_t next = start;
    const char32_t c = next_code_point(s, next);
    // If the decoded sequence does not end exactly at end, the tail is malformed and trimming
    // stops.
    if (next != end || !is_white_space(c)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) { return trim_right(trim_left(s)); }

// Both scans stop at a tab, so tabs at either end stay in the result.
std::string_view trim_keeping_tabs(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    size_t next = begin;
    const char32_t c = next_code_point(s, next);
    if (c == '\t' || !is_white_space(c) || (c == 0xFFFD && next - begin == 1)) break;
    begin = next;
  }
  size_t end = s.size();
  while (end > begin) {
    // start never drops below begin, so this scan cannot reach back into the part the left scan
    // already cut.
    size_t start = end - 1;
    while (start > begin && end - start < 4 && is_continuation(static_cast<unsigned char>(s[start]))) --start;
    size_t next = start;
    const char32_t c = next_code_point(s, next);
    if (next != end || c == '\t' || !is_white_space(c)) break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

std::string to_lower(std::string_view s) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UCaseMap, CaseMapCloser> map(ucasemap_open("", U_FOLD_CASE_DEFAULT, &status));
  if (U_FAILURE(status)) throw std::runtime_error(std::string("ucasemap_open: ") + u_errorName(status));
  // Lower-casing can lengthen the text, so the buffer starts 8 bytes larger; on overflow, ICU
  // reports the length it needs and the second try uses exactly that.
  std::string out(s.size() + 8, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    status = U_ZERO_ERROR;
    const int32_t n = ucasemap_utf8ToLower(map.get(), out.data(), static_cast<int32_t>(out.size()), s.data(),
                                           static_cast<int32_t>(s.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(static_cast<size_t>(n), '\0');
      continue;
    }
    if (U_FAILURE(status)) throw std::runtime_error(std::string("ucasemap_utf8ToLower: ") + u_errorName(status));
    out.resize(static_cast<size_t>(n));
    return out;
  }
  // Reached only when the second try also overflows.
  throw std::runtime_error("ucasemap_utf8ToLower: buffer size");
}

bool is_valid_utf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    // ASCII fast path, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, s.data() + i, 8);
      // A high bit in any of the eight bytes ends the fast path, and the bytes are then checked
      // one by one.
      if (word & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= n) break;
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t len = sequence_length(s, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Each run of line breaks becomes one space, with spaces and tabs on both sides of it dropped. For
// example, "a \r\n  b" becomes "a b". Breaks before any text add nothing, and trailing ones leave
// no space because of the final trim.
std::string fold_lines(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  bool pending_space = false;
  for (char c : s) {
    if (c == '\r' || c == '\n') {
      pending_space = !out.empty();
      continue;
    }
    if (pending_space) {
      if (c == ' ' || c == '\t') continue;
      while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
      out.push_back(' ');
      pending_space = false;
    }
    out.push_back(c);
  }
  return std::string(trim(out));
}

std::string cut_for_box(std::string_view s) { return cut_after(s, kMaxShownChars); }

std::string cut_after(std::string_view s, size_t max_chars) {
  size_t end = 0;
  // Counts code points, and a malformed byte counts as one character.
  for (size_t chars = 0; end < s.size() && chars < max_chars; ++chars) next_code_point(s, end);
  // A text that fits is returned whole, with no "…".
  if (end >= s.size()) return std::string(s);
  std::string out(s.substr(0, end));
  out += "…";
  return out;
}

std::string quoted_for_box(std::string_view s) { return '"' + cut_for_box(s) + '"'; }

bool is_invisible_format(char32_t c) {
  // Every code point listed below is at least U+00AD.
  if (c < 0x00AD) return false;
  switch (c) {
    case 0x00AD:
    case 0x034F:
    case 0x061C:
    case 0x115F:
    case 0x1160:
    case 0x17B4:
    case 0x17B5:
    case 0x180E:
    case 0x3164:
    case 0xFEFF:
    case 0xFFA0:
      return true;
    default:
      break;
  }
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x206F) || (c >= 0xE0000 && c <= 0xE007F);
}

namespace {

void append_code_point_name(std::string& out, char32_t c) {
  char name[16];
  // %04X prints at least four digits, so a tag such as U+E0041 prints five; the largest, U+10FFFF,
  // still fits in 16 bytes.
  std::snprintf(name, sizeof name, "<U+%04X>", static_cast<unsigned>(c));
  out.append(name);
}

}  // namespace

std::string show_invisible(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    const char32_t c = next_code_point(s, i);
    // Any other character is copied as its original bytes, malformed ones included.
    if (is_invisible_format(c))
      append_code_point_name(out, c);
    else
      out.append(s.substr(start, i - start));
  }
  return out;
}

std::string printable(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const size_t start = i;
    const char32_t c = next_code_point(s, i);
    if (c == '\t')
      out.push_back(' ');
    else if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c == 0xFFFD && i - start == 1))
      append_utf8(out, 0xFFFD);
    else if (is_invisible_format(c))
      append_code_point_name(out, c);
    else
      out.append(s.substr(start, i - start));
  }
  return out;
}

}  // namespace text
