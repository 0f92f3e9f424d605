#pragma once
// The shared string table of a workbook: each entry one UTF-8 text, its rich-text runs joined, its phonetic
// runs left out, and trimmed of white space, as every cell that names it is read. The texts live in a
// TextPool that the rows read from the sheet share, so a cell naming an entry never copies its text.
#include <memory>
#include <string>
#include <string_view>

#include "common/TextPool.h"
#include "files/XlsxArchive.h"

class XlsxSharedStrings {
 public:
  XlsxSharedStrings() : texts_(std::make_shared<TextPool>()) {}

  // Reads the table from its part; an empty table when the workbook has none.
  static XlsxSharedStrings read(const XlsxArchive& archive, const std::string& part,
                                Progress& progress = Progress::none());

  size_t size() const { return texts_->size(); }
  // REQUIRES: index < size()
  std::string_view operator[](size_t index) const { return (*texts_)[index]; }
  // Adds the next entry, trimmed. Throws std::length_error when the texts of one block pass 4 GiB.
  void add(std::string_view text);
  // The same for a text in `buffer`, which a long one leaves without a copy (TextPool::add_from).
  void add(MappedBuffer& buffer, std::string_view text);
  // The texts, for rows that name them.
  std::shared_ptr<const TextPool> texts() const { return texts_; }

  // Bytes held by the arena and the index.
  size_t memory_bytes() const { return texts_->memory_bytes(); }

 private:
  std::shared_ptr<TextPool> texts_;
};
