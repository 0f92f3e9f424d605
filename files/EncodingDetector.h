#pragma once
// Names the character encoding of a stream of bytes: uchardet's guess, and in the same pass whether
// every byte sequence is well-formed UTF-8. Owns one uchardet handle; copy deleted.
#include <string>
#include <string_view>

typedef struct uchardet* uchardet_t;

class EncodingDetector {
 public:
  // Throws std::bad_alloc when uchardet cannot make its handle.
  EncodingDetector();
  ~EncodingDetector();
  EncodingDetector(EncodingDetector&& other) noexcept;
  EncodingDetector(const EncodingDetector&) = delete;
  EncodingDetector& operator=(const EncodingDetector&) = delete;

  // Gives the next bytes of the input to the detector and to the UTF-8 check.
  void feed(std::string_view bytes);
  // Ends the input; the results below are read after it.
  void finish();

  // What uchardet names, such as "WINDOWS-1252"; empty when it names none (an empty input).
  const std::string& detector_name() const { return detector_name_; }
  // True when the whole input is well-formed UTF-8 (no overlongs, surrogates or truncated sequences).
  bool valid_utf8() const { return utf8_valid_ && utf8_needed_ == 0; }
  // The encoding to decode with. A non-empty input that is well-formed UTF-8 is "UTF-8" whatever
  // uchardet says, because it names short UTF-8 texts with few accented letters as a code page;
  // otherwise uchardet's name, or "utf-8" when it names none.
  std::string encoding() const;

  // The whole detection over bytes held in memory.
  static EncodingDetector over(std::string_view bytes);

 private:
  void check_utf8(std::string_view bytes);

  uchardet_t handle_;
  std::string detector_name_;
  bool any_input_ = false;
  bool utf8_valid_ = true;
  // Continuation bytes still owed by the sequence being read, and the range allowed for the next one.
  int utf8_needed_ = 0;
  unsigned char next_low_ = 0x80;
  unsigned char next_high_ = 0xBF;
};
