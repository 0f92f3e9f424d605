#include "files/FileImporter.h"

#include <exception>
#include <span>
#include <stdexcept>
#include <string_view>

#include "common/text.h"
#include "files/ChunkedFileReader.h"
#include "files/CsvTokenizer.h"
#include "files/DataCleaner.h"
#include "files/EncodingDetector.h"
#include "files/LineSplitter.h"
#include "files/MappedFile.h"
#include "files/TextDecoder.h"

namespace {

constexpr size_t kDetectionChunk = 1 << 20;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct Detection {
  std::string encoding;
  bool valid_utf8 = false;
};

// The first pass: every byte of the file goes to the detector, straight from the mapping, whose
// pages are given back as soon as they are read.
Detection detect(const std::string& path) {
  MappedFile file(path);
  EncodingDetector detector;
  const std::string_view bytes = file.bytes();
  for (size_t at = 0; at < bytes.size(); at += kDetectionChunk) {
    detector.feed(bytes.substr(at, kDetectionChunk));
    file.release_before(at + kDetectionChunk);
  }
  detector.finish();
  return {detector.encoding(), detector.valid_utf8()};
}

// The second pass: the file read again in chunks, decoded and handed to a splitter (a CsvTokenizer
// or a LineSplitter), which calls its sink for each record or line.
template <class Splitter>
void decode_into(const std::string& path, const Detection& detection, Splitter& splitter) {
  TextDecoder decoder(detection.encoding, detection.valid_utf8);
  ChunkedFileReader reader(path);
  for (std::string_view chunk = reader.next(); !chunk.empty(); chunk = reader.next()) {
    splitter.feed(decoder.decode(chunk));
  }
  splitter.feed(decoder.finish());
  splitter.finish();
}

void add_cell(Rows& rows, std::string_view raw) {
  const std::optional<std::string_view> value = DataCleaner::clean_value_text(raw);
  if (value) rows.add_text(*value);
  else rows.add_null();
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
  void on_record(std::span<const std::string_view> fields) override {
    if (!saw_record_) {
      saw_record_ = true;
      for (const std::string_view field : fields) headers_.emplace_back(DataCleaner::clean_header_text(field));
      return;
    }
    for (const std::string_view field : fields) add_cell(rows_, field);
    pad_row(rows_, headers_.size());
    rows_.end_row();
  }

  bool saw_record() const { return saw_record_; }
  FileContents take() { return {std::move(rows_), std::move(headers_)}; }

 private:
  bool saw_record_ = false;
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
    delimiter_ = first.find('\t') != std::string_view::npos ? '\t'
                 : first.find(';') != std::string_view::npos ? ';'
                                                              : ',';
    const std::string_view kept = delimiter_ == '\t' ? drop_leading_byte_order_marks(fields_of(line)) : first;
    split_at(kept, delimiter_, [this](std::string_view part) {
      headers_.emplace_back(DataCleaner::clean_header_text(part));
    });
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

// The text from the last "." of the base name, lower-cased; none when the only dots lead the name.
std::string extension_of(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view base = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const size_t dot = base.find_last_of('.');
  if (dot == std::string_view::npos || base.find_first_not_of('.') > dot) return "";
  return text::to_lower(base.substr(dot));
}

FileContents failed_read() { return {std::nullopt, {}}; }

}  // namespace

std::string FileImporter::detect_encoding(const std::string& path) { return detect(path).encoding; }

FileContents FileImporter::read_csv(const std::string& path) {
  const Detection detection = detect(path);
  CsvContents contents;
  CsvTokenizer tokenizer(contents);
  decode_into(path, detection, tokenizer);
  // An empty file has no record at all; its failure carries no text of its own.
  if (!contents.saw_record()) throw std::runtime_error("");
  return contents.take();
}

FileContents FileImporter::read_txt(const std::string& path) {
  const Detection detection = detect(path);
  TxtContents contents;
  LineSplitter splitter(contents);
  decode_into(path, detection, splitter);
  contents.finish();
  return contents.take();
}

FileContents FileImporter::read_file(const std::string& path, Messages& messages) {
  const std::string extension = extension_of(path);
  if (extension == ".xlsx" || extension == ".xls") return read_excel(path, messages);
  if (extension != ".csv" && extension != ".txt") {
    messages.show_error("Formato de arquivo não suportado: " + extension);
    return failed_read();
  }
  try {
    return extension == ".csv" ? read_csv(path) : read_txt(path);
  } catch (const std::exception& e) {
    messages.show_error(std::string("Erro ao ler arquivo: ") + e.what());
    return failed_read();
  }
}
