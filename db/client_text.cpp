#include "db/client_text.h"

#include "common/text.h"

std::string shown_client_text(const SecretMask& mask, std::string_view message) {
  std::string out = text::fold_lines(mask.mask(message));
  size_t end = 0;
  for (size_t chars = 0; end < out.size() && chars < kMaxMessageChars; ++chars) text::next_code_point(out, end);
  if (end < out.size()) {
    out.resize(end);
    out += "…";
  }
  return out;
}
