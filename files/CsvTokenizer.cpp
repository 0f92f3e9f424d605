/*
 * Splits CSV text fed in pieces of any size into records and hands their fields to a sink. A
 * record that lies whole in one piece, with simple fields, goes on as views into that piece. Any
 * other record is copied into record_text_ by a state machine whose state carries over between
 * pieces. That text goes on in groups of kFieldsPerPart fields, or, once kHeldBytes are held, with
 * its trailing partial field as a part. feed may be called any number of times, then finish once;
 * line_ends_ counts line ends, including those inside quoted fields.
 */
#include "files/CsvTokenizer.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// Bytes that end an unquoted field.
constexpr std::array<bool, 256> kEndsUnquoted = [] {
  std::array<bool, 256> table{};
  table[static_cast<unsigned char>(',')] = true;
  table[static_cast<unsigned char>('\r')] = true;
  table[static_cast<unsigned char>('\n')] = true;
  return table;
}();

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void CsvTokenizer::feed(std::string_view text) {
  size_t i = 0;
  // A CR that ended the previous piece may have its LF at the start of this one; skipping it
  // counts a CRLF split across pieces as one line end.
  if (skip_line_feed_ && !text.empty()) {
    skip_line_feed_ = false;
    if (text[0] == '\n') i = 1;
  }
  while (i < text.size()) {
    switch (state_) {
      case State::kRecordStart:
        // A line end where a record would start hands on a record at once and counts its line.
        if (is_line_end(text[i])) {
          emit_record();
          i = end_record(text, i + 1, text[i]);
          break;
        }
        if (const size_t next = read_record_in_place(text, i); next != std::string_view::npos) {
          i = next;
          break;
        }
        state_ = State::kFieldStart;
        [[fallthrough]];
      case State::kFieldStart:
        if (text[i] == '"') {
          state_ = State::kQuoted;
          // The line the quote opened on, counted from 1, is kept so finish can report a quote
          // that never closes.
          open_quote_line_ = line_ends_ + 1;
          quoted_cr_ = false;
          ++i;
        } else {
          state_ = State::kUnquoted;
        }
        break;
      case State::kUnquoted:
        i = read_unquoted(text, i);
        break;
      case State::kQuoted:
        i = read_quoted(text, i);
        break;
      case State::kQuoteInQuoted:
        // A doubled quote is one literal quote. Any other byte ends the quoted part, and what
        // follows joins the same field as unquoted text, so "ab"c reads as abc.
        if (text[i] == '"') {
          record_text_.push_back('"');
          quoted_cr_ = false;
          state_ = State::kQuoted;
          ++i;
        } else {
          state_ = State::kUnquoted;
        }
        break;
    }
  }
  // Held text goes on only after the whole piece is read, and only once it reaches kHeldBytes.
  hand_on_held_text();
}

void CsvTokenizer::hand_on_held_text() {
  if (record_text_.size() < kHeldBytes) return;
  fields_.clear();
  size_t start = 0;
  for (const size_t end : field_ends_) {
    fields_.emplace_back(record_text_.data() + start, end - start);
    start = end;
  }
  if (!fields_.empty()) sink_.on_fields(fields_, false);
  // The unfinished last field goes on as a part; the sink joins it to the next field it receives,
  // as Collect does.
  if (start < record_text_.size()) sink_.on_field_part(std::string_view(record_text_).substr(start));
  record_text_.clear();
  field_ends_.clear();
}

// The common case without copying: a record that ends within this piece and whose fields are
// unquoted, or quoted without doubled quotes or text after the closing quote. Returns npos, having
// handed on nothing, for any other record, which the state machine then reads from the same place.
size_t CsvTokenizer::read_record_in_place(std::string_view text, size_t i) {
  constexpr size_t kNone = std::string_view::npos;
  fields_.clear();
  uint64_t quoted_line_ends = 0;
  size_t j = i;
  for (;;) {
    size_t field_end;
    size_t next;
    if (j < text.size() && text[j] == '"') {
      const void* quote = std::memchr(text.data() + j + 1, '"', text.size() - j - 1);
      // A quote that does not close within this piece sends the record to the state machine.
      if (!quote) return kNone;
      field_end = static_cast<const char*>(quote) - text.data();
      next = field_end + 1;
      // The closing quote must be followed by a comma or line end inside this piece; a doubled
      // quote fails here because the next byte is a quote.
      if (next == text.size() || !kEndsUnquoted[static_cast<unsigned char>(text[next])]) return kNone;
      fields_.emplace_back(text.data() + j + 1, field_end - j - 1);
      bool after_cr = false;
      quoted_line_ends += line_ends_in(fields_.back(), after_cr);
    } else {
      next = j;
      while (next < text.size() && !kEndsUnquoted[static_cast<unsigned char>(text[next])]) ++next;
      if (next == text.size()) return kNone;
      fields_.emplace_back(text.data() + j, next - j);
    }
    if (text[next] == ',') {
      if (fields_.size() == kFieldsPerPart) return kNone;  // a long record goes to the state machine
      j = next + 1;
      continue;
    }
    sink_.on_fields(fields_, true);
    // The quoted line ends are added only once the record is handed on, so a record abandoned with
    // npos is not counted twice.
    line_ends_ += quoted_line_ends;
    return end_record(text, next + 1, text[next]);
  }
}

size_t CsvTokenizer::read_unquoted(std::string_view text, size_t i) {
  size_t j = i;
  while (j < text.size() && !kEndsUnquoted[static_cast<unsigned char>(text[j])]) ++j;
  record_text_.append(text.data() + i, j - i);
  if (j == text.size()) return j;
  end_field();
  if (text[j] == ',') {
    state_ = State::kFieldStart;
    return j + 1;
  }
  emit_record();
  return end_record(text, j + 1, text[j]);
}

size_t CsvTokenizer::read_quoted(std::string_view text, size_t i) {
  const void* quote = std::memchr(text.data() + i, '"', text.size() - i);
  const size_t j = quote ? static_cast<const char*>(quote) - text.data() : text.size();
  record_text_.append(text.data() + i, j - i);
  // quoted_cr_ carries a CR at the end of one piece over to the next, so a following LF is not
  // counted again.
  line_ends_ += line_ends_in(text.substr(i, j - i), quoted_cr_);
  if (j == text.size()) return j;
  state_ = State::kQuoteInQuoted;
  return j + 1;
}

uint64_t CsvTokenizer::line_ends_in(std::string_view quoted, bool& after_cr) {
  if (quoted.empty()) return 0;
  uint64_t ends = 0;
  if (std::memchr(quoted.data(), '\r', quoted.size()) || std::memchr(quoted.data(), '\n', quoted.size())) {
    for (size_t k = 0; k < quoted.size(); ++k)
      if (quoted[k] == '\r' || (quoted[k] == '\n' && !(k == 0 ? after_cr : quoted[k - 1] == '\r'))) ++ends;
  }
  after_cr = quoted.back() == '\r';
  return ends;
}

// Called once a record has been handed on; i is just past the CR or LF that ended it.
size_t CsvTokenizer::end_record(std::string_view text, size_t i, char line_end) {
  ++line_ends_;
  state_ = State::kRecordStart;
  // Only a CR can be followed by an LF that belongs to the same line end.
  if (line_end != '\r') return i;
  if (i == text.size()) {
    skip_line_feed_ = true;
    return i;
  }
  return text[i] == '\n' ? i + 1 : i;
}

void CsvTokenizer::end_field() {
  field_ends_.push_back(record_text_.size());
  // Once kFieldsPerPart fields are held, they go on without ending the record, which bounds the
  // memory a wide record needs.
  if (field_ends_.size() == kFieldsPerPart) emit_fields(false);
}

void CsvTokenizer::emit_fields(bool record_ends) {
  fields_.clear();
  size_t start = 0;
  for (const size_t end : field_ends_) {
    fields_.emplace_back(record_text_.data() + start, end - start);
    start = end;
  }
  sink_.on_fields(fields_, record_ends);
  record_text_.clear();
  field_ends_.clear();
}

void CsvTokenizer::finish() {
  skip_line_feed_ = false;
  // With no record open, there is nothing left to close.
  if (state_ == State::kRecordStart) return;
  // An unclosed quote still ends its record with the text read so far; the line where it opened is
  // kept.
  if (state_ == State::kQuoted) unclosed_quote_line_ = open_quote_line_;
  // The last field closes even when it is empty, so "a," with no line end gives the fields a and
  // an empty one.
  end_field();
  emit_record();
  state_ = State::kRecordStart;
}

std::vector<std::vector<std::string>> CsvTokenizer::split(std::string_view text) {
  struct Collect : Sink {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> open;
    std::string part;
    void on_fields(std::span<const std::string_view> fields, bool record_ends) override {
      // Parts collected from on_field_part go in front of the first field that follows them.
      for (const std::string_view field : fields) open.push_back(std::exchange(part, {}) + std::string(field));
      if (record_ends) records.push_back(std::exchange(open, {}));
    }
    void on_field_part(std::string_view p) override { part += p; }
  } collect;
  CsvTokenizer tokenizer(collect);
  tokenizer.feed(text);
  tokenizer.finish();
  return std::move(collect.records);
}
