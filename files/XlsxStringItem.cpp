/*
 * Gathers the text of a string item and decodes its _xHHHH_ escapes. The item appends the
 * characters of each t element under si, is or r to one buffer, skipping those inside rPh phonetic
 * runs. decoded_text then rewrites that buffer in place as UTF-8 and returns a view of it.
 */
#include "files/XlsxStringItem.h"

#include <algorithm>

#include "common/text.h"

namespace {

// The code unit of "_xHHHH_" at text[i], or -1 when no such escape starts there.
int escape_at(std::string_view text, size_t i) {
  // An escape takes seven bytes: _, x, four hex digits in either case, and a closing _.
  if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return -1;
  int unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const char c = text[k];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool is_high_surrogate(int u) { return u >= 0xD800 && u <= 0xDBFF; }
bool is_low_surrogate(int u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::string decode_escapes(std::string_view text) {
  std::string out(text);
  decode_escapes_in_place(out);
  return out;
}

size_t decode_escapes_in_place(char* data, size_t size) {
  const std::string_view text(data, size);
  // With no "_x" nothing can change, and the text keeps its size.
  if (text.find("_x") == std::string_view::npos) return size;
  size_t out = 0;  // never past i: an escape of 7 bytes (14 for a surrogate pair) becomes at most 4
  for (size_t i = 0; i < text.size();) {
    int unit = escape_at(text, i);
    if (unit < 0) {
      data[out++] = text[i++];
      continue;
    }
    i += 7;
    char32_t c = static_cast<char32_t>(unit);
    // A high then a low surrogate escape make one code point: _xD83D__xDE00_ gives 0x10000 + (0x3D
    // << 10) + 0x200 = U+1F600.
    if (is_high_surrogate(unit)) {
      const int low = escape_at(text, i);
      if (is_low_surrogate(low)) {
        c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        i += 7;
      } else {
        // A high surrogate not followed by a low one becomes U+FFFD. Since escape_at gives -1, i
        // is not advanced, and whatever follows is read on its own.
        c = 0xFFFD;
      }
    } else if (is_low_surrogate(unit)) {
      c = 0xFFFD;
    }
    std::string encoded;
    text::append_utf8(encoded, c);
    std::copy(encoded.begin(), encoded.end(), data + out);
    out += encoded.size();
  }
  return out;
}

void decode_escapes_in_place(std::string& text) { text.resize(decode_escapes_in_place(text.data(), text.size())); }

std::string_view XlsxStringItem::decoded_text() {
  raw_.shrink(decode_escapes_in_place(raw_.data(), raw_.size()));
  return std::string_view(raw_.data(), raw_.size());
}

void XlsxStringItem::start_element(std::string_view name, std::string_view parent) {
  if (name == "rPh")
    ++phonetic_depth_;
  else if (name == "t" && phonetic_depth_ == 0 && (parent == "si" || parent == "is" || parent == "r"))
    in_text_ = true;
}

void XlsxStringItem::end_element(std::string_view name) {
  if (name == "rPh")
    --phonetic_depth_;
  else if (name == "t")
    in_text_ = false;
}

void XlsxStringItem::characters(std::string_view text) {
  if (in_text_) raw_.append(text.data(), text.size());
}

void XlsxStringItem::clear() {
  // Resets the depth and the open t too, so a stray state left from the last item cannot skip or
  // mix text in the next one.
  raw_.shrink(0);
  phonetic_depth_ = 0;
  in_text_ = false;
}
