#include "files/XlsxCellStyles.h"

#include <charconv>
#include <map>

#include "common/text.h"

namespace {

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t k = 0; k < prefix.size(); ++k)
    if (lower_ascii(s[k]) != prefix[k]) return false;
  return true;
}

// [h], [hh], [mm], [ss] and the like: elapsed time, not a colour or a locale.
bool is_elapsed_section(std::string_view inside) {
  if (inside.empty()) return false;
  const char first = lower_ascii(inside[0]);
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (const char c : inside)
    if (lower_ascii(c) != first) return false;
  return true;
}

// Skips the code point at s[i] (an escaped or padding character may be any character).
size_t after_code_point(std::string_view s, size_t i) {
  if (i >= s.size()) return i;
  text::next_code_point(s, i);
  return i;
}

int parse_int(std::string_view s, int fallback) {
  int v = fallback;
  const auto result = std::from_chars(s.data(), s.data() + s.size(), v);
  return result.ec == std::errc() ? v : fallback;
}

class StylesHandler : public XlsxXmlHandler {
 public:
  // The number formats of differential formats (<dxf><numFmt>) and the cell style formats (<cellStyleXfs>)
  // have other parents and are not the cells' own. Each code is classified once, where it is defined, so a
  // long code that many cell formats share costs its length once.
  void start_element(std::string_view name, std::string_view parent, const XlsxXmlAttributes& a) override {
    if (name == "numFmt" && parent == "numFmts")
      code_kinds_[parse_int(a.get("numFmtId").value_or(""), -1)] =
          classify_format_code(a.get("formatCode").value_or(""));
    else if (name == "xf" && parent == "cellXfs")
      format_ids_.push_back(parse_int(a.get("numFmtId").value_or("0"), 0));
  }
  void end_element(std::string_view) override {}

  // The kind of every cell format, once the whole part is read (a code may follow the formats that name it);
  // the window's event loop runs between slices of a long list.
  std::vector<NumberKind> kinds(Progress& progress) const {
    constexpr size_t kSlice = 1 << 16;
    std::vector<NumberKind> out;
    out.reserve(format_ids_.size());
    for (const int id : format_ids_) {
      if (out.size() % kSlice == kSlice - 1) progress.wait_slice();
      const auto code = code_kinds_.find(id);
      out.push_back(code != code_kinds_.end() ? code->second : builtin_format_kind(id));
    }
    return out;
  }

 private:
  std::map<int, NumberKind> code_kinds_;
  std::vector<int> format_ids_;
};

}  // namespace

NumberKind classify_format_code(std::string_view code) {
  std::string letters;  // one of y, m, d, h, s per run of that letter
  bool elapsed = false;
  bool am_pm = false;
  for (size_t i = 0; i < code.size();) {
    const char c = code[i];
    if (c == '"') {
      const size_t close = code.find('"', i + 1);
      i = close == std::string_view::npos ? code.size() : close + 1;
    } else if (c == '\\' || c == '_' || c == '*') {
      i = after_code_point(code, i + 1);
    } else if (c == '[') {
      const size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      elapsed = elapsed || is_elapsed_section(code.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (starts_with_ignoring_case(code.substr(i), "am/pm")) {
      am_pm = true;
      i += 5;
    } else if (starts_with_ignoring_case(code.substr(i), "a/p")) {
      am_pm = true;
      i += 3;
    } else if (const char l = lower_ascii(c); l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
      letters += l;
      while (i < code.size() && lower_ascii(code[i]) == l) ++i;
    } else {
      ++i;
    }
  }
  if (elapsed) return NumberKind::kDuration;
  bool date = false;
  bool time = am_pm;
  for (size_t k = 0; k < letters.size(); ++k) {
    const char l = letters[k];
    if (l == 'm') {
      const bool minute = (k > 0 && letters[k - 1] == 'h') || (k + 1 < letters.size() && letters[k + 1] == 's');
      (minute ? time : date) = true;
    } else {
      (l == 'h' || l == 's' ? time : date) = true;
    }
  }
  if (date) return NumberKind::kDateTime;
  return time ? NumberKind::kTime : NumberKind::kNumber;
}

NumberKind builtin_format_kind(int id) {
  if ((id >= 14 && id <= 17) || id == 22 || (id >= 27 && id <= 31) || (id >= 34 && id <= 36) || (id >= 50 && id <= 58))
    return NumberKind::kDateTime;
  if ((id >= 18 && id <= 21) || id == 32 || id == 33 || id == 45 || id == 47) return NumberKind::kTime;
  if (id == 46) return NumberKind::kDuration;
  return NumberKind::kNumber;
}

XlsxCellStyles XlsxCellStyles::read(const XlsxArchive& archive, const std::string& part, Progress& progress) {
  StylesHandler handler;
  archive.parse(part, handler, progress, "Lendo os estilos da planilha");
  XlsxCellStyles styles;
  styles.kinds_ = handler.kinds(progress);
  return styles;
}
