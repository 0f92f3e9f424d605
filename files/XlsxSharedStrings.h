#pragma once
// The shared string table of a workbook: each entry one UTF-8 text, its rich-text runs joined and its
// phonetic runs left out. Owns one text arena and the end offset of every entry.
#include <string>
#include <string_view>
#include <vector>

#include "files/XlsxArchive.h"

class SharedStrings {
 public:
  // Reads the table from its part; an empty table when the workbook has none.
  static SharedStrings read(const XlsxArchive& archive, const std::string& part);

  size_t size() const { return ends_.size(); }
  // REQUIRES: index < size()
  std::string_view operator[](size_t index) const;
  void add(std::string_view text);

 private:
  std::string text_;
  std::vector<size_t> ends_;
};
