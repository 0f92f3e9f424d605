#pragma once
// Splits text fed in chunks of any size into lines ending at LF, CR or CR LF; no other character ends
// a line. Owns the text of a line that spans chunks, up to about kHeldBytes of it: past that, what it holds
// is handed on, so a line of any length never stands whole here. A text handed to the sink lives until it
// returns.
#include <cstddef>
#include <string>
#include <string_view>

class LineSplitter {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    // A line without its line end, or the rest of a line whose start came in parts.
    virtual void on_line(std::string_view line) = 0;
    // The start of a line, or its continuation, that the next on_line call ends.
    virtual void on_line_part(std::string_view part) = 0;
  };

  // The text of an unfinished line held before it is handed on; one piece fed may add to it.
  static constexpr size_t kHeldBytes = size_t{1} << 20;

  explicit LineSplitter(Sink& sink) : sink_(sink) {}
  LineSplitter(const LineSplitter&) = delete;
  LineSplitter& operator=(const LineSplitter&) = delete;

  void feed(std::string_view text);
  // Ends the text: an unterminated last line is handed on; a line end at the very end starts no line.
  void finish();

 private:
  Sink& sink_;
  bool skip_line_feed_ = false;
  std::string carry_;
  // The open line's start went to the sink in parts: the line is open even while carry_ is empty.
  bool parts_handed_on_ = false;
};
