// The CSV tokenizer on any text: it never fails, and however the text is cut into pieces it yields the same
// records, and names the same line of a quote left open, as when fed whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/CsvTokenizer.h"
#include "fuzz/read_checks.h"

namespace {

using Records = std::vector<std::vector<std::string>>;

struct Collect : CsvTokenizer::Sink {
  Records records;
  std::vector<std::string> open;
  std::string part;
  void on_fields(std::span<const std::string_view> fields, bool record_ends) override {
    for (const std::string_view field : fields) open.push_back(std::exchange(part, {}) + std::string(field));
    if (record_ends) records.push_back(std::exchange(open, {}));
  }
  void on_field_part(std::string_view p) override { part += p; }
};

struct Tokenized {
  Records records;
  std::optional<uint64_t> unclosed_quote_line;
  bool operator==(const Tokenized&) const = default;
};

Tokenized tokenize_whole(std::string_view text) {
  Collect collect;
  CsvTokenizer tokenizer(collect);
  tokenizer.feed(text);
  tokenizer.finish();
  return {std::move(collect.records), tokenizer.unclosed_quote_line()};
}

// Feeds text in pieces whose lengths (0 to 63 bytes; never two empty pieces in a row) follow the bytes of `cuts`.
Tokenized tokenize_in_pieces(std::string_view text, std::string_view cuts) {
  Collect collect;
  CsvTokenizer tokenizer(collect);
  size_t k = 0;
  bool last_was_empty = false;
  while (!text.empty()) {
    size_t length = cuts.empty() ? 1 : static_cast<unsigned char>(cuts[k++ % cuts.size()]) % 64;
    if (length == 0 && last_was_empty) length = 1;  // one empty piece at a time, so the text runs out
    last_was_empty = length == 0;
    const size_t n = length < text.size() ? length : text.size();
    tokenizer.feed(text.substr(0, n));
    text.remove_prefix(n);
  }
  tokenizer.finish();
  return {std::move(collect.records), tokenizer.unclosed_quote_line()};
}

}  // namespace

// Input: up to 8 bytes of piece lengths, a NUL, then the text (an input without NUL is all text, fed in
// pieces of one byte).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const bool has_cuts = nul != std::string_view::npos && nul <= 8;
  const std::string_view cuts = has_cuts ? input.substr(0, nul) : std::string_view{};
  const std::string_view text = has_cuts ? input.substr(nul + 1) : input;

  const Tokenized whole = tokenize_whole(text);
  fuzz::check(whole.records == CsvTokenizer::split(text), "split gives the records of one feed");
  fuzz::check(tokenize_in_pieces(text, cuts) == whole,
              "records and the line of an open quote do not depend on how the text is cut");
  if (whole.unclosed_quote_line) {
    const size_t lines = 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\r') +
                                                 std::count(text.begin(), text.end(), '\n'));
    fuzz::check(*whole.unclosed_quote_line >= 1 && *whole.unclosed_quote_line <= lines,
                "an open quote's line lies within the text");
  }
  size_t bytes = 0;
  for (const auto& record : whole.records)
    for (const std::string& field : record) bytes += field.size();
  fuzz::check(bytes <= text.size(), "the fields hold no more text than was read");
  return 0;
}
