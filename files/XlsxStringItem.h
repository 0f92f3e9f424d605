#pragma once
// The text of a workbook string item (<si> in the shared strings, <is> in a cell): its <t> elements joined,
// phonetic runs (<rPh>) left out, _xHHHH_ escapes decoded. XlsxStringItem owns the raw text of one item.
#include <string>
#include <string_view>

#include "common/MappedBuffer.h"

// Decodes the _xHHHH_ escapes by which workbook strings carry characters XML cannot (a carriage return is
// _x000D_, an underscore before such a pattern _x005F_). Other text is left as it is.
std::string decode_escapes(std::string_view text);
// The same in place: the decoded text is never longer than the escaped one. Returns its size.
size_t decode_escapes_in_place(char* text, size_t size);
void decode_escapes_in_place(std::string& text);

// Collects the text of a string item (<si> or <is>): the <t> elements of the item itself and of its runs
// (<r>), not those of phonetic runs (<rPh>).
class XlsxStringItem {
 public:
  // A text this long is moved out of buffer() by its reader rather than copied.
  static constexpr size_t kLongText = size_t{64} << 20;

  void start_element(std::string_view name, std::string_view parent);
  void end_element(std::string_view name);
  void characters(std::string_view text);
  // The decoded text so far; clear() starts the next item.
  std::string text() const { return decode_escapes(std::string_view(raw_.data(), raw_.size())); }
  // The decoded text without a copy, in buffer(); valid until the next call of any other member.
  std::string_view decoded_text();
  // The buffer that holds the text; a reader may take a long text out of it (Rows::add_text_from).
  MappedBuffer& buffer() { return raw_; }
  void clear();

 private:
  MappedBuffer raw_;  // grown by remapping: a text of a gigabyte is never copied to grow
  int phonetic_depth_ = 0;
  bool in_text_ = false;
};
