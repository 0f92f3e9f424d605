#include "files/FileImporter.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "common/file_names.h"
#include "common/text.h"
#include "files/ChunkedFileReader.h"
#include "files/CsvTokenizer.h"
#include "files/DataCleaner.h"
#include "files/EncodingDetector.h"
#include "files/LineSplitter.h"
#include "files/TextDecoder.h"
#include "files/XlsxArchive.h"
#include "files/XlsxSheetReader.h"
#include "files/xlsx_workbook.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// uchardet is slow on a code-page file: a piece this size keeps each pass short enough for the progress
// window to answer between pieces, and large enough that the passes cost little.
constexpr size_t kDetectionPiece = 256 << 10;
constexpr std::string_view kDetectionPhase = "Detectando a codificação do arquivo";
constexpr std::string_view kReadPhase = "Lendo o arquivo";

// The file's size as the progress window's total; 0 (no total) when the system does not say.
uint64_t size_for_progress(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path_from_utf8(path), error);
  return error ? 0 : size;
}

struct Detection {
  std::string encoding;
  bool valid_utf8 = false;
  uint64_t bytes = 0;
};

// The first pass: every byte of the file goes to the detector. It reads through a buffer rather than
// a mapping, because a file that shrinks under a mapping (an export still being written) ends the
// program with SIGBUS; a read just ends early.
Detection detect(const std::string& path, const TextPassHook& on_pass_opened, Progress& progress) {
  ChunkedFileReader reader(path);
  if (on_pass_opened) on_pass_opened(TextPass::kDetection);
  progress.begin_phase(kDetectionPhase, ProgressUnit::kBytes, size_for_progress(path));
  EncodingDetector detector;
  uint64_t bytes = 0;
  for (std::string_view chunk = reader.next(); !chunk.empty(); chunk = reader.next()) {
    for (size_t at = 0; at < chunk.size(); at += kDetectionPiece) {
      const std::string_view piece = chunk.substr(at, kDetectionPiece);
      detector.feed(piece);
      bytes += piece.size();
      progress.advance(bytes);
    }
  }
  detector.finish();
  return {detector.encoding(), detector.valid_utf8(), bytes};
}

// A file that another program is still writing or cutting; reading it again later gives a whole one.
[[noreturn]] void throw_changed(const std::string& path, const Detection& detection, uint64_t read) {
  const bool grew = read > detection.bytes;
  throw std::runtime_error("o arquivo " + path + (grew ? " cresceu" : " diminuiu") + " enquanto era lido (" +
                           std::to_string(detection.bytes) + " bytes ao detectar a codificação, " +
                           (grew ? "mais" : std::to_string(read)) +
                           " ao ler as linhas); leia-o de novo quando ele estiver completo");
}

// The second pass: the file read again in chunks, decoded and handed to a splitter (a CsvTokenizer
// or a LineSplitter), which calls its sink for each record or line. A file of another size than the
// detection saw fails: it is cut or still being written, and UTF-8 found well-formed by the detection
// passes through unchecked.
template <class Splitter>
void decode_into(const std::string& path, const Detection& detection, Splitter& splitter,
                 const TextPassHook& on_pass_opened, Progress& progress) {
  TextDecoder decoder(detection.encoding, detection.valid_utf8);
  ChunkedFileReader reader(path);
  if (on_pass_opened) on_pass_opened(TextPass::kRead);
  progress.begin_phase(kReadPhase, ProgressUnit::kBytes, detection.bytes);
  uint64_t bytes = 0;
  for (std::string_view chunk = reader.next(); !chunk.empty(); chunk = reader.next()) {
    bytes += chunk.size();
    if (bytes > detection.bytes) throw_changed(path, detection, bytes);
    splitter.feed(decoder.decode(chunk));
    progress.advance(bytes);
  }
  if (bytes != detection.bytes) throw_changed(path, detection, bytes);
  splitter.feed(decoder.finish());
  splitter.finish();
}

// Returns whether the cell holds a text.
bool add_cell(Rows& rows, std::string_view raw) {
  const std::optional<std::string_view> value = DataCleaner::clean_value_text(raw);
  if (value)
    rows.add_text(*value);
  else
    rows.add_null();
  return value.has_value();
}

std::string_view drop_leading_byte_order_marks(std::string_view s) {
  while (s.starts_with(kByteOrderMark)) s.remove_prefix(kByteOrderMark.size());
  return s;
}

// Calls each(part) for every part of line between delimiters, empty parts included.
template <class Each>
void split_at(std::string_view line, char delimiter, Each&& each) {
  for (;;) {
    const size_t at = line.find(delimiter);
    each(line.substr(0, at));
    if (at == std::string_view::npos) return;
    line.remove_prefix(at + 1);
  }
}

// A cell of the rows whose field arrives in parts, cleaned as add_cell cleans a whole one: the parts go to the
// rows' arena as they come, without their leading white space, and the cell keeps its text without its
// trailing white space, or is null when nothing else was left.
class CellInParts {
 public:
  explicit CellInParts(Rows& rows) : rows_(rows) {}

  bool open() const { return open_; }

  void add(std::string_view part) {
    open_ = true;
    if (!leading_) {
      rows_.add_text_part(part);
      return;
    }
    std::string joined;
    if (!held_.empty()) {
      joined = std::exchange(held_, {}) + std::string(part);
      part = joined;
    }
    const std::string_view rest = text::trim_left(part);
    if (rest.empty()) return;
    // A character cut at the end of the part may be white space once the next part completes it.
    if (cut_character(rest)) {
      held_ = rest;
      return;
    }
    leading_ = false;
    rows_.add_text_part(rest);
  }

  // Adds the field's last part and closes the cell; `last` alone when nothing came before it. Returns
  // whether the cell holds a text.
  bool end(std::string_view last) {
    if (!open_) return add_cell(rows_, last);
    add(last);
    if (leading_ && !held_.empty()) {  // a cut character that the field's end leaves malformed
      rows_.add_text_part(held_);
      leading_ = false;
    }
    if (leading_)
      rows_.add_null();
    else
      rows_.end_text_parts(text::trim_right(rows_.text_parts()).size());
    const bool text = !leading_;
    open_ = false;
    leading_ = true;
    held_.clear();
    return text;
  }

 private:
  // True when s is the start of a UTF-8 sequence that needs more bytes than it has.
  static bool cut_character(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s[0]);
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (s.size() >= length) return false;
    for (size_t k = 1; k < s.size(); ++k)
      if ((static_cast<unsigned char>(s[k]) & 0xC0) != 0x80) return false;
    return true;
  }

  Rows& rows_;
  bool open_ = false;
  bool leading_ = true;  // only white space seen so far
  std::string held_;
};

// The headers are kept as texts of their own, so the first record or line may hold this much at most.
constexpr size_t kMaxHeaderBytes = size_t{4} << 20;

[[noreturn]] void throw_headers_too_long() {
  throw std::length_error("a primeira linha do arquivo, a dos cabeçalhos, passa de " +
                          std::to_string(kMaxHeaderBytes >> 20) + " MiB");
}

// Builds the file contents of a CSV file from its records: the first gives the headers.
class CsvContents : public CsvTokenizer::Sink {
 public:
  void on_fields(std::span<const std::string_view> fields, bool record_ends) override {
    saw_record_ = true;
    if (in_headers_) {
      for (const std::string_view field : fields) {
        count_header_bytes(field.size() + 1);
        if (header_part_.empty()) {
          headers_.emplace_back(DataCleaner::clean_header_text(field));
        } else {
          header_part_ += field;
          headers_.emplace_back(DataCleaner::clean_header_text(header_part_));
          header_part_ = {};
        }
      }
      in_headers_ = !record_ends;
      // Short rows are padded with empty texts before cleaning, so every row is at least as wide as the
      // headers: the padding cleans to nulls, which the rows read as such without storing them.
      if (record_ends) rows_.set_least_width(headers_.size());
      return;
    }
    std::span<const std::string_view> rest = fields;
    if (cell_.open() && !rest.empty()) {
      cell_.end(rest.front());
      rest = rest.subspan(1);
    }
    for (const std::string_view field : rest) add_cell(rows_, field);
    if (!record_ends) return;
    rows_.end_row();
  }

  void on_field_part(std::string_view part) override {
    saw_record_ = true;
    if (in_headers_) {
      count_header_bytes(part.size());
      header_part_ += part;
      return;
    }
    cell_.add(part);
  }

  bool saw_record() const { return saw_record_; }
  FileContents take() { return {std::move(rows_), std::move(headers_)}; }

 private:
  void count_header_bytes(size_t n) {
    header_bytes_ += n;
    if (header_bytes_ > kMaxHeaderBytes) throw_headers_too_long();
  }

  bool saw_record_ = false;
  bool in_headers_ = true;  // the first record's fields are the headers
  size_t header_bytes_ = 0;
  std::string header_part_;  // the start of a header that arrives in parts
  std::vector<std::string> headers_;
  Rows rows_;
  CellInParts cell_{rows_};
};

// Builds the file contents of a delimited TXT file from its lines: the first chooses the delimiter
// and gives the headers; lines of white space only are skipped.
class TxtContents : public LineSplitter::Sink {
 public:
  void on_line(std::string_view line) override {
    if (!saw_first_line_) {
      saw_first_line_ = true;
      if (header_line_.empty()) {
        read_header_line(line);
      } else {
        add_header_line_part(line);
        read_header_line(header_line_);
        header_line_ = {};
      }
      return;
    }
    if (line_in_parts_) {
      add_fields(line);
      if (cell_.end({})) saw_content_ = true;
      // A line of white space only is skipped, as a whole one is.
      if (saw_content_) {
        rows_.end_row();
      } else {
        rows_.drop_open_row();
      }
      line_in_parts_ = false;
      saw_content_ = false;
      return;
    }
    if (text::trim(line).empty()) return;
    split_at(fields_of(line), delimiter_, [this](std::string_view part) { add_cell(rows_, part); });
    rows_.end_row();
  }

  void on_line_part(std::string_view part) override {
    if (!saw_first_line_) {
      add_header_line_part(part);
      return;
    }
    line_in_parts_ = true;
    add_fields(part);
  }

  // An empty file has one empty first line.
  void finish() {
    if (!saw_first_line_) on_line({});
  }

  FileContents take() { return {std::move(rows_), std::move(headers_)}; }

 private:
  void add_header_line_part(std::string_view part) {
    if (header_line_.size() + part.size() > kMaxHeaderBytes) throw_headers_too_long();
    header_line_ += part;
  }

  void read_header_line(std::string_view line) {
    const std::string_view first = drop_leading_byte_order_marks(text::trim(line));
    delimiter_ = first.find('\t') != std::string_view::npos  ? '\t'
                 : first.find(';') != std::string_view::npos ? ';'
                                                             : ',';
    const std::string_view kept = delimiter_ == '\t' ? drop_leading_byte_order_marks(fields_of(line)) : first;
    split_at(kept, delimiter_,
             [this](std::string_view part) { headers_.emplace_back(DataCleaner::clean_header_text(part)); });
    rows_.set_least_width(headers_.size());  // the padding of short rows, as for CSV
  }

  // A tab-delimited line keeps its tabs at the ends, so empty leading and trailing fields stay in
  // their columns; any other line is trimmed of all white space.
  std::string_view fields_of(std::string_view line) const {
    return delimiter_ == '\t' ? text::trim_keeping_tabs(line) : text::trim(line);
  }

  // The next text of a line too long to be held whole, split at the delimiter as it comes. Trimming each
  // cell does what trimming the line did first: the delimiter is no white space, or is a tab, which the
  // line's trimming keeps.
  void add_fields(std::string_view text) {
    for (size_t at = text.find(delimiter_); at != std::string_view::npos; at = text.find(delimiter_)) {
      if (cell_.end(text.substr(0, at)) || delimiter_ != '\t') saw_content_ = true;
      text.remove_prefix(at + 1);
    }
    if (!text.empty()) cell_.add(text);
  }

  bool saw_first_line_ = false;
  char delimiter_ = ',';
  std::string header_line_;  // the start of a first line that arrives in parts
  std::vector<std::string> headers_;
  Rows rows_;
  CellInParts cell_{rows_};
  bool line_in_parts_ = false;
  // The line in parts so far holds a delimiter other than a tab, or a cell with text.
  bool saw_content_ = false;
};

// The text from the last "." of the base name, lower-cased; none when the only dots lead the name. The base
// name is the system's: after the last slash, or backslash too on Windows.
std::string extension_of(const std::string& path) {
  const std::string name = utf8_of(path_from_utf8(path).filename());
  const std::string_view base = name;
  const size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos || base.find_first_not_of('.') > dot) return "";
  return text::to_lower(base.substr(dot));
}

FileContents failed_read() { return {std::nullopt, {}}; }

// Reads the active sheet; throws XlsxError (or std::bad_alloc) on any failure.
FileContents read_workbook(const std::string& path, Progress& progress) {
  const XlsxArchive archive(path);
  const WorkbookLayout layout = read_workbook_layout(archive, progress);
  const XlsxSharedStrings strings = layout.shared_strings_part
                                        ? XlsxSharedStrings::read(archive, *layout.shared_strings_part, progress)
                                        : XlsxSharedStrings{};
  const XlsxCellStyles styles =
      layout.styles_part ? XlsxCellStyles::read(archive, *layout.styles_part, progress) : XlsxCellStyles{};
  XlsxSheetReader reader(strings, styles, layout.date1904);
  archive.parse(layout.sheet_part, reader, progress, "Lendo a planilha");
  return reader.take();
}

}  // namespace

std::string FileImporter::detect_encoding(const std::string& path, Progress& progress) {
  return detect(path, {}, progress).encoding;
}

FileContents FileImporter::read_csv(const std::string& path, Progress& progress) {
  return read_csv(path, {}, progress);
}
FileContents FileImporter::read_txt(const std::string& path, Progress& progress) {
  return read_txt(path, {}, progress);
}
FileContents FileImporter::read_file(const std::string& path, Messages& messages, Progress& progress) {
  return read_file(path, messages, {}, progress);
}

FileContents FileImporter::read_csv(const std::string& path, const TextPassHook& on_pass_opened, Progress& progress) {
  const Detection detection = detect(path, on_pass_opened, progress);
  CsvContents contents;
  CsvTokenizer tokenizer(contents);
  decode_into(path, detection, tokenizer, on_pass_opened, progress);
  // An empty file has no record at all; its failure carries no text of its own.
  if (!contents.saw_record()) throw std::runtime_error("");
  FileContents read = contents.take();
  read.unclosed_quote_line = tokenizer.unclosed_quote_line();
  return read;
}

FileContents FileImporter::read_txt(const std::string& path, const TextPassHook& on_pass_opened, Progress& progress) {
  const Detection detection = detect(path, on_pass_opened, progress);
  TxtContents contents;
  LineSplitter splitter(contents);
  decode_into(path, detection, splitter, on_pass_opened, progress);
  contents.finish();
  return contents.take();
}

FileContents FileImporter::read_excel(const std::string& path, Messages& messages, Progress& progress) {
  try {
    return read_workbook(path, progress);
  } catch (const OperationCancelled&) {
    return FileContents{std::nullopt, {}};
  } catch (const std::exception& e) {
    messages.show_error("Erro ao ler Excel: " + std::string(e.what()));
    return FileContents{Rows{}, {}};
  }
}

bool FileImporter::semicolon_separated_csv(const std::string& path, const std::vector<std::string>& headers) {
  return extension_of(path) == ".csv" && headers.size() == 1 && headers[0].find(';') != std::string::npos;
}

FileContents FileImporter::read_file(const std::string& path, Messages& messages, const TextPassHook& on_pass_opened,
                                     Progress& progress) {
  const std::string extension = extension_of(path);
  if (extension == ".xlsx" || extension == ".xls") return read_excel(path, messages, progress);
  if (extension != ".csv" && extension != ".txt") {
    messages.show_error("Formato de arquivo não suportado: " + extension);
    return failed_read();
  }
  try {
    return extension == ".csv" ? read_csv(path, on_pass_opened, progress) : read_txt(path, on_pass_opened, progress);
  } catch (const OperationCancelled&) {
    return failed_read();
  } catch (const std::exception& e) {
    messages.show_error(std::string("Erro ao ler arquivo: ") + e.what());
    return failed_read();
  }
}
