#pragma once
// The shared string table of a workbook: each entry one UTF-8 text, its rich-text runs joined and its
// phonetic runs left out. Owns one text arena and 4 bytes per entry (where it ends within its block of
// entries), so a table of a hundred million empty items costs 400 MB, not a string or a size_t each.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/MappedBuffer.h"
#include "files/XlsxArchive.h"

class XlsxSharedStrings {
 public:
  // Reads the table from its part; an empty table when the workbook has none.
  static XlsxSharedStrings read(const XlsxArchive& archive, const std::string& part,
                                Progress& progress = Progress::none());

  size_t size() const { return count_; }
  // REQUIRES: index < size()
  std::string_view operator[](size_t index) const;
  // Throws XlsxError when the texts of one block pass 4 GiB.
  void add(std::string_view text);

  // Bytes held by the arena and the index.
  size_t memory_bytes() const { return text_.size() + ends_.size() + block_starts_.size() * sizeof(uint64_t); }

 private:
  static constexpr size_t kBlock = 4096;
  uint32_t end_of(size_t index) const;

  MappedBuffer text_;
  MappedBuffer ends_;                    // per entry: its end, counted from the start of its block's text
  std::vector<uint64_t> block_starts_;  // per block of kBlock entries: where its text starts in text_
  size_t count_ = 0;
};
