#pragma once
// Splits CSV text of the common dialect into records, fed in chunks of any size: "," separates fields,
// a double quote opens a quoted field only as its first character, CR, LF and CR LF end records.
// Owns the text of the record being read, up to about kHeldBytes of it: past that, what it holds is handed on,
// so a record or field of any length never stands whole here. The texts handed to the sink live until it
// returns.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CsvTokenizer {
 public:
  // Receives the fields of each record in order: a record arrives whole, or, past kFieldsPerPart fields or
  // kHeldBytes of text, in parts, record_ends telling the last; an empty line is a record with no fields.
  // A field may itself arrive in parts: on_field_part gives the start of a field, further calls its
  // continuation, and the first field of the next on_fields call is its rest.
  class Sink {
   public:
    virtual ~Sink() = default;
    virtual void on_fields(std::span<const std::string_view> fields, bool record_ends) = 0;
    virtual void on_field_part(std::string_view part) = 0;
  };

  // The most fields handed on at once, so a record of millions of fields never stands whole in memory.
  static constexpr size_t kFieldsPerPart = 4096;
  // The text of an unfinished record held before it is handed on; one piece fed may add to it.
  static constexpr size_t kHeldBytes = size_t{1} << 20;

  explicit CsvTokenizer(Sink& sink) : sink_(sink) {}
  CsvTokenizer(const CsvTokenizer&) = delete;
  CsvTokenizer& operator=(const CsvTokenizer&) = delete;

  // Reads the next piece of UTF-8 text; a record may span any number of pieces.
  void feed(std::string_view text);
  // Ends the text: the record still open, a quoted field left open included, is handed on.
  void finish();
  // After finish(): the line (from 1) of the quote that opened a field the text ended inside, if it did.
  // Lines end at CR, LF and CR LF, inside quotes as well.
  std::optional<uint64_t> unclosed_quote_line() const { return unclosed_quote_line_; }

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
  // Counts the line ends in quoted text; `after_cr` says whether the quoted text before it ended in CR.
  static uint64_t line_ends_in(std::string_view quoted, bool& after_cr);
  // Hands on the fields read so far; the record ends with them when record_ends.
  void emit_fields(bool record_ends);
  void emit_record() { emit_fields(true); }
  // Hands on the fields read so far and the open field's text, when they hold kHeldBytes or more.
  void hand_on_held_text();

  Sink& sink_;
  State state_ = State::kRecordStart;
  // A CR ended the last piece's final record: an LF at the start of the next piece belongs to it.
  bool skip_line_feed_ = false;
  // The text of a record that spans pieces or holds quotes to undo; a record that lies whole in one
  // piece with nothing to undo is handed on as views into the piece instead.
  std::string record_text_;
  // The line ends read so far: one per record ended, and those inside quotes.
  uint64_t line_ends_ = 0;
  // The quoted text read so far in the open field ended in CR: an LF next to it ends no further line.
  bool quoted_cr_ = false;
  uint64_t open_quote_line_ = 0;
  std::optional<uint64_t> unclosed_quote_line_;
  std::vector<size_t> field_ends_;
  std::vector<std::string_view> fields_;
};
