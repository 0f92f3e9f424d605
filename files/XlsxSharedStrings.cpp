#include "files/XlsxSharedStrings.h"

#include "common/text.h"

namespace {

// The code unit of "_xHHHH_" at text[i], or -1 when no such escape starts there.
int escape_at(std::string_view text, size_t i) {
  if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return -1;
  int unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    const char c = text[k];
    const int digit = c >= '0' && c <= '9' ? c - '0'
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

class SharedStringsHandler : public XmlHandler {
 public:
  explicit SharedStringsHandler(SharedStrings& table) : table_(table) {}

  void start_element(std::string_view name, const XmlAttributes&) override {
    if (name == "si") {
      item_.clear();
      in_item_ = true;
    } else if (in_item_) {
      item_.start_element(name);
    }
  }
  void end_element(std::string_view name) override {
    if (name == "si") {
      table_.add(item_.text());
      in_item_ = false;
    } else if (in_item_) {
      item_.end_element(name);
    }
  }
  void characters(std::string_view text) override {
    if (in_item_) item_.characters(text);
  }

 private:
  SharedStrings& table_;
  StringItemText item_;
  bool in_item_ = false;
};

}  // namespace

std::string decode_escapes(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    int unit = escape_at(text, i);
    if (unit < 0) {
      out += text[i++];
      continue;
    }
    i += 7;
    char32_t c = static_cast<char32_t>(unit);
    if (is_high_surrogate(unit)) {
      const int low = escape_at(text, i);
      if (is_low_surrogate(low)) {
        c = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00);
        i += 7;
      } else {
        c = 0xFFFD;
      }
    } else if (is_low_surrogate(unit)) {
      c = 0xFFFD;
    }
    text::append_utf8(out, c);
  }
  return out;
}

void StringItemText::start_element(std::string_view name) {
  if (name == "rPh") ++phonetic_depth_;
  else if (name == "t" && phonetic_depth_ == 0) in_text_ = true;
}

void StringItemText::end_element(std::string_view name) {
  if (name == "rPh") --phonetic_depth_;
  else if (name == "t") in_text_ = false;
}

void StringItemText::characters(std::string_view text) {
  if (in_text_) raw_ += text;
}

void StringItemText::clear() {
  raw_.clear();
  phonetic_depth_ = 0;
  in_text_ = false;
}

SharedStrings SharedStrings::read(const XlsxArchive& archive, const std::string& part) {
  SharedStrings table;
  SharedStringsHandler handler(table);
  archive.parse(part, handler);
  return table;
}

std::string_view SharedStrings::operator[](size_t index) const {
  const size_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(text_).substr(begin, ends_[index] - begin);
}

void SharedStrings::add(std::string_view text) {
  text_ += text;
  ends_.push_back(text_.size());
}
