#pragma once
// Turns the cells of one worksheet (or Excel 4 macro sheet) part into cleaned headers and rows while the part
// streams past: row 1 gives the headers, later rows are kept as wide as the headers, all-null rows skipped.
// Borrows the shared strings and styles; owns the headers and rows until take() hands them over.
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
  std::vector<std::optional<std::string>> cells_;  // the open data row, one per header
  std::vector<size_t> filled_;                     // the columns of cells_ given a value in the open row
  Rows rows_;

  // The open cell.
  size_t column_ = 0;  // zero-based
  size_t next_column_ = 0;
  std::string type_;
  size_t style_ = 0;
  std::string value_;
  bool has_value_ = false;
  XlsxStringItem inline_text_;
  bool has_inline_text_ = false;
};
