/*
 * Decodes in two ICU steps: the source code page to UTF-16 in a pivot buffer, then UTF-16 to
 * UTF-8, both through ucnv_convertEx. Its pivot cursors persist between calls, so a text split
 * across chunks carries on. Well-formed UTF-8 instead passes through untouched. Names are first
 * mapped by converter_name, and a callback writes U+FFFD for bad input. drop_byte_order_mark
 * strips a leading UTF-8 mark even when it arrives over several calls. Views point into output_ or
 * head_.
 */
#include "files/TextDecoder.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Compares names with ASCII case folded, so "utf-8" matches "UTF-8"; the lengths must be equal.
bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// ICU's own substitution writes U+001A for a single bad byte in code pages whose substitution byte
// is 0x1A (most multi-byte ones); the text must carry U+FFFD for every undecodable sequence.
void substitute_replacement_character(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                                      UConverterCallbackReason reason, UErrorCode* error) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close and clone carry no bytes
  static const UChar kReplacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  // The error is cleared before writing, so ICU resumes after the bad sequence instead of
  // stopping; one U+FFFD stands for the whole sequence.
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

}  // namespace

void TextDecoder::ConverterCloser::operator()(UConverter* converter) const { ucnv_close(converter); }

TextDecoder::Converter TextDecoder::open_converter(const std::string& name, std::string_view asked_for) {
  UErrorCode error = U_ZERO_ERROR;
  // U_FAILURE ignores warnings, so only a failure or a null converter throws. The message names
  // the encoding as the caller gave it, not the mapped name.
  Converter converter(ucnv_open(name.c_str(), &error));
  if (U_FAILURE(error) || !converter) {
    throw std::runtime_error("codificação desconhecida: " + std::string(asked_for) + " (" + u_errorName(error) + ")");
  }
  return converter;
}

std::string TextDecoder::converter_name(std::string_view encoding) {
  // The names uchardet 0.0.7 gave WINDOWS-1252 and ISO-8859-1 files of a few Brazilian names, cities and
  // streets, each of them decoding some of those files wrongly (tools/encoding-survey counts them).
  static constexpr std::string_view kReadAsWindows1252[] = {
      "ISO-8859-1", "IBM852",       "MAC-CENTRALEUROPE", "ISO-8859-13", "ISO-8859-10",
      "ISO-8859-2", "WINDOWS-1250", "WINDOWS-1258",      "VISCII",
  };
  // The match ignores case, so "iso-8859-1" also becomes windows-1252; any other name, UTF-8
  // included, is returned as given.
  for (const std::string_view name : kReadAsWindows1252)
    if (same_name(encoding, name)) return "windows-1252";
  return std::string(encoding);
}

std::string TextDecoder::decode_all(std::string_view bytes, std::string_view encoding) {
  // known_valid_utf8 is false here, so even UTF-8 goes through ICU and malformed bytes become
  // U+FFFD.
  TextDecoder decoder(encoding, false);
  std::string text(decoder.decode(bytes));
  text += decoder.finish();
  return text;
}

TextDecoder::TextDecoder(std::string_view encoding, bool known_valid_utf8) {
  const std::string name = converter_name(encoding);
  utf8_source_ = same_name(name, "UTF-8");
  passthrough_ = utf8_source_ && known_valid_utf8;
  if (passthrough_) return;
  source_ = open_converter(name, encoding);
  UErrorCode error = U_ZERO_ERROR;
  ucnv_setToUCallBack(source_.get(), substitute_replacement_character, nullptr, nullptr, nullptr, &error);
  target_ = open_converter("UTF-8", "UTF-8");
  // The pivot and its two cursors belong to the decoder, not to one call, so UTF-16 left between
  // chunks is kept for the next convert.
  pivot_ = std::make_unique_for_overwrite<char16_t[]>(kPivotSize);
  pivot_source_ = pivot_target_ = pivot_.get();
}

std::string_view TextDecoder::decode(std::string_view bytes) {
  const std::string_view text = passthrough_ ? bytes : convert(bytes, false);
  return drop_byte_order_mark(text, false);
}

std::string_view TextDecoder::finish() {
  // Passthrough buffers nothing to flush, but the mark check still runs so that a short held head
  // is released.
  const std::string_view text = passthrough_ ? std::string_view() : convert({}, true);
  return drop_byte_order_mark(text, true);
}

void TextDecoder::reserve_output(size_t n) {
  // The buffer only grows. The old contents are dropped uncopied, since each convert writes from
  // offset zero.
  if (n <= output_capacity_) return;
  output_ = std::make_unique_for_overwrite<char[]>(n);
  output_capacity_ = n;
}

std::string_view TextDecoder::convert(std::string_view bytes, bool flush) {
  // Three UTF-8 bytes per input byte covers every single- and multi-byte code page and U+FFFD.
  reserve_output(bytes.size() * 3 + 64);
  // ICU refuses a null source pointer, which an empty view may carry.
  static constexpr char kNothing[1] = {};
  const char* source = bytes.empty() ? kNothing : bytes.data();
  const char* const source_end = source + bytes.size();
  size_t used = 0;
  for (;;) {
    char* target = output_.get() + used;
    UErrorCode error = U_ZERO_ERROR;
    // reset is false, so state from earlier chunks is kept; flush is true only from finish, where
    // an incomplete tail becomes U+FFFD.
    ucnv_convertEx(target_.get(), source_.get(), &target, output_.get() + output_capacity_, &source, source_end,
                   reinterpret_cast<UChar*>(pivot_.get()), reinterpret_cast<UChar**>(&pivot_source_),
                   reinterpret_cast<UChar**>(&pivot_target_), reinterpret_cast<UChar*>(pivot_.get() + kPivotSize),
                   false, flush, &error);
    used = static_cast<size_t>(target - output_.get());
    // On overflow ICU has kept its place in the source and pivot, so the buffer is doubled, the
    // bytes written are copied, and conversion resumes after them.
    if (error != U_BUFFER_OVERFLOW_ERROR) {
      if (U_FAILURE(error)) throw std::runtime_error(std::string("ICU: ") + u_errorName(error));
      return {output_.get(), used};
    }
    auto bigger = std::make_unique_for_overwrite<char[]>(output_capacity_ * 2);
    std::copy_n(output_.get(), used, bigger.get());
    output_ = std::move(bigger);
    output_capacity_ *= 2;
  }
}

std::string_view TextDecoder::drop_byte_order_mark(std::string_view text, bool last) {
  if (!at_start_) return text;
  if (!utf8_source_) {
    at_start_ = false;
    return text;
  }
  // Fast path: a first text of three or more bytes settles the question at once.
  if (head_.empty() && text.size() >= kByteOrderMark.size()) {
    at_start_ = false;
    return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
  }
  head_.append(text);
  // Bytes that could still begin a mark are held back. For example, EF and then BB in two calls
  // each return an empty view; a third call with BF "abc" completes the mark, which is dropped,
  // leaving "abc".
  if (!last && head_.size() < kByteOrderMark.size() && kByteOrderMark.starts_with(head_)) return {};
  at_start_ = false;
  if (head_.starts_with(kByteOrderMark)) head_.erase(0, kByteOrderMark.size());
  return head_;
}
