/*
 * Scans each chunk for CR or LF and hands each ended line to the sink: straight from the chunk
 * when nothing is carried, otherwise through carry_. A CR that ends a chunk sets skip_line_feed_,
 * so an LF that opens the next chunk is not counted as a second line end.
 */
#include "files/LineSplitter.h"

void LineSplitter::feed(std::string_view text) {
  size_t i = 0;
  if (skip_line_feed_ && !text.empty()) {
    skip_line_feed_ = false;
    if (text[0] == '\n') i = 1;
  }
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\n' && text[j] != '\r') ++j;
    if (j == text.size()) {
      carry_.append(text.data() + i, j - i);
      // Once carry_ reaches kHeldBytes it goes out as a part. For example, a 3 MiB line fed in 64
      // KiB chunks reaches the sink as parts of about 1 MiB each, then a closing on_line.
      if (carry_.size() >= kHeldBytes) {
        sink_.on_line_part(carry_);
        carry_.clear();
        parts_handed_on_ = true;
      }
      return;
    }
    if (carry_.empty()) {
      sink_.on_line(text.substr(i, j - i));
    } else {
      carry_.append(text.data() + i, j - i);
      sink_.on_line(carry_);
      carry_.clear();
    }
    parts_handed_on_ = false;
    i = j + 1;
    if (text[j] == '\r') {
      if (i == text.size())
        skip_line_feed_ = true;
      else if (text[i] == '\n')
        ++i;
    }
  }
}

void LineSplitter::finish() {
  skip_line_feed_ = false;
  // After parts have gone out, an empty on_line still closes the open line.
  if (carry_.empty() && !parts_handed_on_) return;
  sink_.on_line(carry_);
  carry_.clear();
  parts_handed_on_ = false;
}
