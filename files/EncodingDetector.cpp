/*
 * Names the encoding of a byte stream fed in pieces. Each piece goes both to a uchardet handle and
 * to an incremental UTF-8 check, which keeps the unfinished sequence's state between pieces so a
 * character split across two feeds still validates. finish() must come before detector_name or
 * encoding are read.
 */
#include "files/EncodingDetector.h"

#include <uchardet.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

EncodingDetector::EncodingDetector() : handle_(uchardet_new()) {
  if (!handle_) throw std::bad_alloc();
}

EncodingDetector::~EncodingDetector() {
  if (handle_) uchardet_delete(handle_);
}

// The source's handle is set to null so that only one destructor deletes it.
EncodingDetector::EncodingDetector(EncodingDetector&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      detector_name_(std::move(other.detector_name_)),
      any_input_(other.any_input_),
      utf8_valid_(other.utf8_valid_),
      utf8_needed_(other.utf8_needed_),
      next_low_(other.next_low_),
      next_high_(other.next_high_) {}

EncodingDetector EncodingDetector::over(std::string_view bytes) {
  EncodingDetector detector;
  detector.feed(bytes);
  detector.finish();
  return detector;
}

void EncodingDetector::feed(std::string_view bytes) {
  if (bytes.empty()) return;
  any_input_ = true;
  // Any nonzero result from uchardet is reported as an allocation failure.
  if (uchardet_handle_data(handle_, bytes.data(), bytes.size()) != 0) throw std::bad_alloc();
  // Once the input is found invalid, later pieces skip the check.
  if (utf8_valid_) check_utf8(bytes);
}

void EncodingDetector::finish() {
  uchardet_data_end(handle_);
  detector_name_ = uchardet_get_charset(handle_);
}

std::string EncodingDetector::encoding() const {
  // An empty input never returns "UTF-8" here; it falls through to uchardet's name, or to "utf-8".
  if (any_input_ && valid_utf8()) return "UTF-8";
  if (detector_name_.empty()) return "utf-8";
  return detector_name_;
}

// The state lives in locals while the loop runs: stores through this could alias the bytes read.
void EncodingDetector::check_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = p + bytes.size();
  int needed = utf8_needed_;
  unsigned char low = next_low_, high = next_high_;
  while (p < end) {
    if (needed > 0) {
      const unsigned char b = *p++;
      if (b < low || b > high) {
        utf8_valid_ = false;
        return;
      }
      --needed;
      // Only the first continuation byte has a narrowed range. In E0 A0 80, A0 must lie in A0–BF,
      // and 80 in 80–BF.
      low = 0x80;
      high = 0xBF;
      continue;
    }
    // Plain ASCII is most of any data file: skip it sixteen bytes at a time.
    uint64_t words[2];
    while (end - p >= 16 && (std::memcpy(words, p, 16), ((words[0] | words[1]) & 0x8080808080808080ull) == 0)) p += 16;
    while (p < end && *p < 0x80) ++p;
    if (p == end) break;
    const unsigned char b = *p++;
    // C0, C1, F5–FF and stray continuation bytes fall to the else branch and fail.
    if (b >= 0xC2 && b <= 0xDF) {
      needed = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      needed = 2;
      if (b == 0xE0) low = 0xA0;   // overlong below U+0800
      if (b == 0xED) high = 0x9F;  // surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
      needed = 3;
      if (b == 0xF0) low = 0x90;   // overlong below U+10000
      if (b == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
      utf8_valid_ = false;
      return;
    }
  }
  // The state is stored back so that a sequence cut at the piece's end continues in the next feed.
  utf8_needed_ = needed;
  next_low_ = low;
  next_high_ = high;
}
