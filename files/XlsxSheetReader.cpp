#include "files/XlsxSheetReader.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include "common/text.h"
#include "files/xlsx_dates.h"
#include "files/XlsxError.h"

namespace {

constexpr size_t kMaxColumns = 16384;  // A..XFD

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim_xml_space(std::string_view s) {
  while (!s.empty() && is_xml_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_xml_space(s.back())) s.remove_suffix(1);
  return s;
}

std::string column_letters(size_t column) {
  std::string letters;
  for (size_t n = column + 1; n > 0; n = (n - 1) / 26)
    letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
  return letters;
}

// The zero-based column of a reference such as "AB12"; nullopt when it does not start with letters naming a
// column from A to XFD.
std::optional<size_t> reference_column(std::string_view reference) {
  size_t column = 0;
  size_t letters = 0;
  for (; letters < reference.size(); ++letters) {
    const char c = reference[letters];
    const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (upper < 'A' || upper > 'Z') break;
    column = column * 26 + static_cast<size_t>(upper - 'A' + 1);
    if (column > kMaxColumns) return std::nullopt;
  }
  if (letters == 0) return std::nullopt;
  return column - 1;
}

template <class T>
std::optional<T> parse_whole(std::string_view s) {
  T v{};
  const auto result = std::from_chars(s.data(), s.data() + s.size(), v);
  if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// A number written as a whole number: an optional "-", then digits only (no point, no exponent).
bool is_whole_number(std::string_view s) {
  if (s.starts_with('-')) s.remove_prefix(1);
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// The integer a whole number names. Beyond 64 bits it is carried as its digits without leading zeros,
// whose text form is the one an integer's would be: a double would change every digit after the 16th.
RawValue whole_number(std::string_view s) {
  if (const auto integer = parse_whole<int64_t>(s)) return *integer;
  const bool negative = s.starts_with('-');
  if (negative) s.remove_prefix(1);
  s.remove_prefix(std::min(s.find_first_not_of('0'), s.size() - 1));
  std::string digits(negative ? "-" : "");
  digits += s;
  return digits;
}

}  // namespace

XlsxSheetReader::XlsxSheetReader(const XlsxSharedStrings& strings, const XlsxCellStyles& styles, bool date1904)
    : strings_(strings), styles_(styles), date1904_(date1904) {
  rows_.use_shared_texts(strings.texts());
}

void XlsxSheetReader::start_element(std::string_view name, std::string_view parent,
                                    const XlsxXmlAttributes& attributes) {
  switch (state_) {
    case State::kOutside:
      if (name == "sheetData" && (parent == "worksheet" || parent == "macrosheet")) state_ = State::kSheetData;
      break;
    case State::kSheetData:
      if (name == "row" && parent == "sheetData") start_row(attributes);
      break;
    case State::kRow:
      if (name == "c" && parent == "row") start_cell(attributes);
      break;
    case State::kCell:
      if (parent != "c") break;
      if (name == "v") {
        state_ = State::kValue;
      } else if (name == "is") {
        inline_text_.clear();
        state_ = State::kInlineString;
      }
      break;
    case State::kValue:
      break;
    case State::kInlineString:
      inline_text_.start_element(name, parent);
      break;
  }
}

void XlsxSheetReader::end_element(std::string_view name) {
  switch (state_) {
    case State::kOutside:
      break;
    case State::kSheetData:
      if (name == "sheetData") {
        end_row();
        finish_headers();
        state_ = State::kOutside;
      }
      break;
    case State::kRow:
      if (name == "row") state_ = State::kSheetData;
      break;
    case State::kCell:
      if (name == "c") {
        end_cell();
        state_ = State::kRow;
      }
      break;
    case State::kValue:
      if (name == "v") {
        has_value_ = true;
        state_ = State::kCell;
      }
      break;
    case State::kInlineString:
      if (name == "is") {
        has_inline_text_ = true;
        state_ = State::kCell;
      } else {
        inline_text_.end_element(name);
      }
      break;
  }
}

void XlsxSheetReader::characters(std::string_view text) {
  if (ignored_) return;
  if (state_ == State::kValue)
    value_ += text;
  else if (state_ == State::kInlineString)
    inline_text_.characters(text);
}

void XlsxSheetReader::start_row(const XlsxXmlAttributes& attributes) {
  uint64_t number = row_number_ + 1;
  if (const auto r = attributes.get("r")) {
    const auto parsed = parse_whole<uint64_t>(trim_xml_space(*r));
    if (!parsed || *parsed == 0)
      throw XlsxError("a planilha tem uma linha com número inválido: " + text::quoted_for_box(*r));
    number = *parsed;
  }
  state_ = State::kRow;
  // Some generators write one <row> element per cell, repeating the row number: together they are one row.
  if (number == row_number_) return;
  if (number < row_number_)
    throw XlsxError("a linha " + std::to_string(number) + " da planilha aparece depois da linha " +
                    std::to_string(row_number_));
  end_row();
  row_number_ = number;
  if (row_number_ > 1) finish_headers();
  next_column_ = 0;
}

void XlsxSheetReader::start_cell(const XlsxXmlAttributes& attributes) {
  column_ = next_column_;
  if (const auto r = attributes.get("r")) {
    const auto column = reference_column(trim_xml_space(*r));
    if (!column)
      throw XlsxError("a linha " + std::to_string(row_number_) +
                      " tem uma célula com referência inválida: " + text::quoted_for_box(*r));
    // A cell written again at the reference just written replaces it (end_cell drops the earlier value), as
    // other readers take the later one.
    if (*column + 1 < next_column_)
      throw XlsxError("a linha " + std::to_string(row_number_) + " tem a célula " + column_letters(*column) +
                      std::to_string(row_number_) + " depois da coluna " + column_letters(next_column_ - 1));
    column_ = *column;
  }
  if (column_ >= kMaxColumns)
    throw XlsxError("a linha " + std::to_string(row_number_) + " tem células além da última coluna (XFD)");
  next_column_ = column_ + 1;
  type_ = attributes.get("t").value_or("n");
  style_ = parse_whole<size_t>(attributes.get("s").value_or("0")).value_or(0);
  value_.clear();
  has_value_ = false;
  has_inline_text_ = false;
  ignored_ = headers_done_ && column_ >= headers_.size();
  state_ = State::kCell;
}

void XlsxSheetReader::end_cell() {
  if (!headers_done_) {
    if (headers_.size() <= column_) headers_.resize(column_ + 1);
    headers_[column_] = DataCleaner::clean_header(cell_value());
    return;
  }
  if (ignored_) return;
  drop_cell_written_again();
  add_data_cell();
}

// A cell at the column just given a value replaces it: that value leaves the rows, and the row with it
// when it was the row's only one.
void XlsxSheetReader::drop_cell_written_again() {
  if (next_in_row_ == 0 || column_ + 1 != next_in_row_) return;
  if (--filled_in_row_ == 0) {
    rows_.drop_open_row();
    next_in_row_ = 0;
    return;
  }
  rows_.drop_last_cell();
  next_in_row_ = column_;
}

// Texts go to the rows without a copy of their own: a shared string by its index, an inline or formula
// text decoded in place and trimmed.
void XlsxSheetReader::add_data_cell() {
  if (type_ == "s" && has_value_) {
    const size_t index = shared_index();
    put_cell([&] { rows_.add_shared(index); });
  } else if (type_ == "inlineStr" && has_inline_text_) {
    const std::string_view text = text::trim(inline_text_.decoded_text());
    MappedBuffer& buffer = inline_text_.buffer();
    if (text.size() >= XlsxStringItem::kLongText)
      put_cell([&] { rows_.add_text_from(buffer, static_cast<size_t>(text.data() - buffer.data()), text.size()); });
    else
      put_cell([&] { rows_.add_text(text); });
  } else if ((type_ == "inlineStr" || type_ == "str") && has_value_) {
    decode_escapes_in_place(value_);
    const std::string_view text = text::trim(value_);
    put_cell([&] { rows_.add_text(text); });
  } else if (type_ == "n" && has_value_) {
    if (const std::optional<std::string> cleaned = cleaned_number()) put_cell([&] { rows_.add_text(*cleaned); });
  } else {
    const RawValue value = cell_value();
    if (std::holds_alternative<std::monostate>(value)) return;
    const std::optional<std::string> cleaned = DataCleaner::clean_numeric_string(value);
    put_cell([&] { rows_.add_text(*cleaned); });
  }
}

template <class Add>
void XlsxSheetReader::put_cell(Add&& add) {
  rows_.add_nulls(column_ - next_in_row_);
  add();
  next_in_row_ = column_ + 1;
  ++filled_in_row_;
}

// A number cell's cleaned text; the same text in the same kind of format as the last one is not cleaned
// again (a whole double of 309 digits takes tens of microseconds to write out).
std::optional<std::string> XlsxSheetReader::cleaned_number() {
  const NumberKind kind = styles_.kind(style_);
  if (value_ == last_number_ && kind == last_number_kind_ && !last_number_.empty()) return last_cleaned_;
  const RawValue value = number_value(value_);
  try {
    last_cleaned_ = DataCleaner::clean_numeric_string(value);
  } catch (const std::domain_error&) {
    throw XlsxError("a célula " + cell_name() + " tem o número " + DataCleaner::text_form(value) +
                    ", que não pode ser lido como valor");
  }
  last_number_ = value_;
  last_number_kind_ = kind;
  return last_cleaned_;
}

void XlsxSheetReader::end_row() {
  if (!headers_done_ || next_in_row_ == 0) return;  // all null: skipped
  rows_.add_nulls(headers_.size() - next_in_row_);
  rows_.end_row();
  next_in_row_ = 0;
  filled_in_row_ = 0;
}

void XlsxSheetReader::finish_headers() {
  if (headers_done_) return;
  while (!headers_.empty() && headers_.back().empty()) headers_.pop_back();
  headers_done_ = true;
}

FileContents XlsxSheetReader::take() {
  end_row();
  finish_headers();
  return FileContents{std::move(rows_), std::move(headers_)};
}

std::string XlsxSheetReader::cell_name() const { return column_letters(column_) + std::to_string(row_number_); }

size_t XlsxSheetReader::shared_index() const {
  const auto index = parse_whole<size_t>(trim_xml_space(value_));
  if (!index || *index >= strings_.size())
    throw XlsxError("a célula " + cell_name() + " indica o texto compartilhado " + text::quoted_for_box(value_) +
                    ", que não existe na pasta de trabalho");
  return *index;
}

RawValue XlsxSheetReader::cell_value() const {
  if (type_ == "inlineStr") {
    if (has_inline_text_) return inline_text_.text();
    return has_value_ ? RawValue(decode_escapes(value_)) : RawValue{};
  }
  if (!has_value_) return RawValue{};
  if (type_ == "n") return number_value(value_);
  if (type_ == "s") return std::string(strings_[shared_index()]);
  if (type_ == "str") return decode_escapes(value_);
  if (type_ == "b") {
    const std::string_view v = trim_xml_space(value_);
    if (v == "1" || v == "true") return true;
    if (v == "0" || v == "false") return false;
    throw XlsxError("a célula " + cell_name() + " tem um valor lógico inválido: " + text::quoted_for_box(value_));
  }
  if (type_ == "e") return std::string(trim_xml_space(value_));
  if (type_ == "d") return iso_value(trim_xml_space(value_), styles_.kind(style_), date1904_);
  throw XlsxError("a célula " + cell_name() + " tem um tipo desconhecido: " + text::quoted_for_box(type_));
}

RawValue XlsxSheetReader::number_value(std::string_view text) const {
  std::string_view s = trim_xml_space(text);
  if (s.empty()) return RawValue{};
  if (s.starts_with('+')) s.remove_prefix(1);
  const NumberKind kind = styles_.kind(style_);
  const bool whole = is_whole_number(s);
  if (kind == NumberKind::kNumber && whole) return whole_number(s);
  const auto number = parse_whole<double>(s);
  if (!number) throw XlsxError("a célula " + cell_name() + " tem um número inválido: " + text::quoted_for_box(s));
  RawValue value = serial_value(*number, kind, date1904_);
  // A whole number that no date can hold is the integer it was written as, not the double it reads as.
  if (whole && std::holds_alternative<double>(value)) return whole_number(s);
  return value;
}
