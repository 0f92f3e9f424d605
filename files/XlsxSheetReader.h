#pragma once
// Turns the cells of one worksheet (or Excel 4 macro sheet) part into cleaned headers and rows while the part
// streams past: row 1 gives the headers, later rows are kept as wide as the headers, all-null rows skipped.
// Borrows the styles; the rows share the shared strings' texts, which a cell names instead of copying.
// Owns the headers and rows until take() hands them over.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/DataCleaner.h"
#include "files/FileContents.h"
#include "files/XlsxCellStyles.h"
#include "files/XlsxSharedStrings.h"
#include "files/XlsxStringItem.h"
#include "files/XlsxXmlHandler.h"

class XlsxSheetReader : public XlsxXmlHandler {
 public:
  XlsxSheetReader(const XlsxSharedStrings& strings, const XlsxCellStyles& styles, bool date1904);

  void start_element(std::string_view name, std::string_view parent, const XlsxXmlAttributes& attributes) override;
  void end_element(std::string_view name) override;
  void characters(std::string_view text) override;

  // The headers and rows read; call once, after the whole part.
  FileContents take();

 private:
  enum class State { kOutside, kSheetData, kRow, kCell, kValue, kInlineString };

  void start_row(const XlsxXmlAttributes& attributes);
  void start_cell(const XlsxXmlAttributes& attributes);
  void end_cell();
  void end_row();
  void finish_headers();
  void add_data_cell();
  void drop_cell_written_again();
  // Adds the open cell to the open row after the nulls since the last one added; `add` adds its value.
  template <class Add>
  void put_cell(Add&& add);
  size_t shared_index() const;
  std::optional<std::string> cleaned_number();
  RawValue cell_value() const;
  RawValue number_value(std::string_view text) const;
  std::string cell_name() const;

  const XlsxSharedStrings& strings_;
  const XlsxCellStyles& styles_;
  bool date1904_;

  State state_ = State::kOutside;
  uint64_t row_number_ = 0;
  bool headers_done_ = false;
  std::vector<std::string> headers_;
  // Cells reach the rows as they come, in column order; the open row's next cell to add, 0 while it has
  // none, so an all-null row never reaches them.
  size_t next_in_row_ = 0;
  size_t filled_in_row_ = 0;  // the open row's cells that hold a value
  Rows rows_;
  // The last number read and its cleaned text: a value repeated down a column is cleaned once.
  std::string last_number_;
  NumberKind last_number_kind_ = NumberKind::kNumber;
  std::optional<std::string> last_cleaned_;

  // The open cell.
  size_t column_ = 0;  // zero-based
  size_t next_column_ = 0;
  std::string type_;
  size_t style_ = 0;
  std::string value_;
  bool has_value_ = false;
  XlsxStringItem inline_text_;
  bool has_inline_text_ = false;
  bool ignored_ = false;  // right of the last header: its text is not even kept
};
