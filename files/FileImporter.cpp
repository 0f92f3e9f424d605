#include "files/FileImporter.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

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
// uchardet reads about 15 MB/s on a code-page file, so a piece of this size takes about 15 ms.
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

void add_cell(Rows& rows, std::string_view raw) {
  const std::optional<std::string_view> value = DataCleaner::clean_value_text(raw);
  if (value)
    rows.add_text(*value);
  else
    rows.add_null();
}

// Short rows are padded with empty texts before cleaning, so every row is at least as wide as the headers.
// An empty text cleans to null, so the padding is a run of nulls, which the rows do not store.
void pad_row(Rows& rows, size_t width) {
  if (rows.open_row_size() < width) rows.add_nulls(width - rows.open_row_size());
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

// Builds the file contents of a CSV file from its records: the first gives the headers.
class CsvContents : public CsvTokenizer::Sink {
 public:
  void on_fields(std::span<const std::string_view> fields, bool record_ends) override {
    saw_record_ = true;
    if (in_headers_) {
      for (const std::string_view field : fields) headers_.emplace_back(DataCleaner::clean_header_text(field));
      in_headers_ = !record_ends;
      return;
    }
    for (const std::string_view field : fields) add_cell(rows_, field);
    if (!record_ends) return;
    pad_row(rows_, headers_.size());
    rows_.end_row();
  }

  bool saw_record() const { return saw_record_; }
  FileContents take() { return {std::move(rows_), std::move(headers_)}; }

 private:
  bool saw_record_ = false;
  bool in_headers_ = true;  // the first record's fields are the headers
  std::vector<std::string> headers_;
  Rows rows_;
};

// Builds the file contents of a delimited TXT file from its lines: the first chooses the delimiter
// and gives the headers; lines of white space only are skipped.
class TxtContents : public LineSplitter::Sink {
 public:
  void on_line(std::string_view line) override {
    if (!saw_first_line_) {
      saw_first_line_ = true;
      read_header_line(line);
      return;
    }
    if (text::trim(line).empty()) return;
    split_at(fields_of(line), delimiter_, [this](std::string_view part) { add_cell(rows_, part); });
    pad_row(rows_, headers_.size());
    rows_.end_row();
  }

  // An empty file has one empty first line.
  void finish() {
    if (!saw_first_line_) on_line({});
  }

  FileContents take() { return {std::move(rows_), std::move(headers_)}; }

 private:
  void read_header_line(std::string_view line) {
    const std::string_view first = drop_leading_byte_order_marks(text::trim(line));
    delimiter_ = first.find('\t') != std::string_view::npos  ? '\t'
                 : first.find(';') != std::string_view::npos ? ';'
                                                             : ',';
    const std::string_view kept = delimiter_ == '\t' ? drop_leading_byte_order_marks(fields_of(line)) : first;
    split_at(kept, delimiter_,
             [this](std::string_view part) { headers_.emplace_back(DataCleaner::clean_header_text(part)); });
  }

  // A tab-delimited line keeps its tabs at the ends, so empty leading and trailing fields stay in
  // their columns; any other line is trimmed of all white space.
  std::string_view fields_of(std::string_view line) const {
    return delimiter_ == '\t' ? text::trim_keeping_tabs(line) : text::trim(line);
  }

  bool saw_first_line_ = false;
  char delimiter_ = ',';
  std::vector<std::string> headers_;
  Rows rows_;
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
