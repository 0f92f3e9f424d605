#include "db/client_text.h"

#include "common/text.h"

std::string shown_client_text(const SecretMask& mask, std::string_view message) {
  // Cut before it is made printable, which keeps the count of characters: only the kept part is copied again.
  return text::printable(text::cut_for_box(text::fold_lines(mask.mask(message))));
}
