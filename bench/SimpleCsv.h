#pragma once
// The peers' own minimal reader for the benchmark's generated files, which hold no quotes: lines split at
// commas, an empty field becomes null. Owns the whole file's text.
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

class SimpleCsv {
 public:
  explicit SimpleCsv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    text_ = buffer.str();
  }
  // Calls f(fields) for every data line (the header line skipped), at most `limit` lines.
  template <class F>
  size_t for_each_row(size_t limit, F&& f) const {
    std::vector<std::optional<std::string_view>> fields;
    size_t pos = text_.find('\n') + 1, count = 0;
    while (pos < text_.size() && count < limit) {
      size_t end = text_.find('\n', pos);
      if (end == std::string::npos) end = text_.size();
      fields.clear();
      std::string_view line(text_.data() + pos, end - pos);
      size_t start = 0;
      while (true) {
        const size_t comma = line.find(',', start);
        const std::string_view field = line.substr(start, comma == std::string_view::npos ? line.npos : comma - start);
        fields.push_back(field.empty() ? std::nullopt : std::optional<std::string_view>(field));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      f(fields);
      ++count;
      pos = end + 1;
    }
    return count;
  }

 private:
  std::string text_;
};
