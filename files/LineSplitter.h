#pragma once
// Splits text fed in chunks of any size into lines ending at LF, CR or CR LF; no other character ends
// a line. Owns the text of a line that spans chunks; a line handed to the sink lives until it returns.
#include <string>
#include <string_view>

class LineSplitter {
 public:
  class Sink {
   public:
    virtual ~Sink() = default;
    // A line without its line end.
    virtual void on_line(std::string_view line) = 0;
  };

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
};
