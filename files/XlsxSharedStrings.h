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

// Decodes the _xHHHH_ escapes by which workbook strings carry characters XML cannot (a carriage return is
// _x000D_, an underscore before such a pattern _x005F_). Other text is left as it is.
std::string decode_escapes(std::string_view text);

// Collects the text of a string item (<si> or <is>): the <t> elements, outside phonetic runs (<rPh>).
class StringItemText {
 public:
  void start_element(std::string_view name);
  void end_element(std::string_view name);
  void characters(std::string_view text);
  // The decoded text so far; clear() starts the next item.
  std::string text() const { return decode_escapes(raw_); }
  void clear();

 private:
  std::string raw_;
  int phonetic_depth_ = 0;
  bool in_text_ = false;
};
