#pragma once
// Decodes the bytes of a text file in a named encoding into UTF-8, chunk by chunk, with ICU. Every
// undecodable sequence becomes U+FFFD, line ends stay as written, and a UTF-8 byte-order mark at the
// very start is dropped (ICU's UTF-16 and UTF-32 converters drop theirs). Owns its two ICU
// converters and its buffers; copy deleted.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct UConverter;

class TextDecoder {
 public:
  // encoding: a name as EncodingDetector gives it. known_valid_utf8: the bytes were found to be
  // well-formed UTF-8, so UTF-8 passes through without conversion. Throws std::runtime_error when
  // ICU has no converter for the name.
  TextDecoder(std::string_view encoding, bool known_valid_utf8);
  TextDecoder(const TextDecoder&) = delete;
  TextDecoder& operator=(const TextDecoder&) = delete;

  // Decodes the next bytes. A sequence split between two chunks is decoded once the rest arrives.
  // The view lives until the next call.
  std::string_view decode(std::string_view bytes);
  // Ends the input: a sequence still incomplete becomes U+FFFD. The view lives until the next call.
  std::string_view finish();

  // The ICU converter for an encoding name. ISO-8859-1 is read with the WINDOWS-1252 table, its
  // superset, because uchardet names WINDOWS-1252 files that lack € and curly quotes ISO-8859-1. So
  // are the names it gives short WINDOWS-1252 and ISO-8859-1 files of Portuguese text, in code pages no
  // export of Portuguese text uses (DOS, Mac, Baltic, Nordic, Central European, Vietnamese), which
  // decoded é, ã or ê as other letters. EncodingDetector calls a well-formed UTF-8 file UTF-8, so
  // only a file that is not UTF-8 arrives here with such a name.
  static std::string converter_name(std::string_view encoding);
  // Decodes a whole text held in memory.
  static std::string decode_all(std::string_view bytes, std::string_view encoding);

 private:
  std::string_view convert(std::string_view bytes, bool flush);
  std::string_view drop_byte_order_mark(std::string_view text, bool last);
  void reserve_output(size_t n);

  static constexpr size_t kPivotSize = 16 * 1024;

  struct ConverterCloser {
    void operator()(UConverter* converter) const;
  };
  using Converter = std::unique_ptr<UConverter, ConverterCloser>;
  static Converter open_converter(const std::string& name, std::string_view asked_for);

  bool passthrough_ = false;
  bool utf8_source_ = false;
  bool at_start_ = true;
  Converter source_;
  Converter target_;
  std::unique_ptr<char16_t[]> pivot_;
  char16_t* pivot_source_ = nullptr;
  char16_t* pivot_target_ = nullptr;
  std::unique_ptr<char[]> output_;
  size_t output_capacity_ = 0;
  // The first decoded bytes, held until there are enough to tell whether they begin with the mark.
  std::string head_;
};
