#pragma once
// Splits CSV text of the common dialect into records, fed in chunks of any size: "," separates fields,
// a double quote opens a quoted field only as its first character, CR, LF and CR LF end records.
// Owns the text of the record being read (of its part being read, for a long record); the fields handed to
// the sink live until it returns.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CsvTokenizer {
 public:
  // Receives the fields of each record in order: a record arrives whole, or, past kFieldsPerPart fields, in
  // parts of that many, record_ends telling the last; an empty line is a record with no fields.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void on_fields(std::span<const std::string_view> fields, bool record_ends) = 0;
  };

  // The most fields handed on at once, so a record of millions of fields never stands whole in memory.
  static constexpr size_t kFieldsPerPart = 4096;

  explicit CsvTokenizer(Sink& sink) : sink_(sink) {}
  CsvTokenizer(const CsvTokenizer&) = delete;
  CsvTokenizer& operator=(const CsvTokenizer&) = delete;

  // Reads the next piece of UTF-8 text; a record may span any number of pieces.
  void feed(std::string_view text);
  // Ends the text: the record still open, a quoted field left open included, is handed on.
  void finish();

  // Every record of a whole text, for tests and small inputs.
  static std::vector<std::vector<std::string>> split(std::string_view text);

 private:
  enum class State {
    kRecordStart,    // nothing of the current record read yet
    kFieldStart,     // just after a separator
    kUnquoted,       // in a field read as written, or in the text that follows a closing quote
    kQuoted,         // inside the quotes of a quoted field
    kQuoteInQuoted,  // a quote inside a quoted field: doubled, or the closing one
  };

  size_t read_record_in_place(std::string_view text, size_t i);
  size_t read_unquoted(std::string_view text, size_t i);
  size_t read_quoted(std::string_view text, size_t i);
  size_t end_record(std::string_view text, size_t i, char line_end);
  void end_field();
  // Hands on the fields read so far; the record ends with them when record_ends.
  void emit_fields(bool record_ends);
  void emit_record() { emit_fields(true); }

  Sink& sink_;
  State state_ = State::kRecordStart;
  // A CR ended the last piece's final record: an LF at the start of the next piece belongs to it.
  bool skip_line_feed_ = false;
  // The text of a record that spans pieces or holds quotes to undo; a record that lies whole in one
  // piece with nothing to undo is handed on as views into the piece instead.
  std::string record_text_;
  std::vector<size_t> field_ends_;
  std::vector<std::string_view> fields_;
};
