#include "db/client_text.h"

#include "common/text.h"

std::string shown_client_text(const SecretMask& mask, std::string_view message) {
  return text::cut_for_box(text::fold_lines(mask.mask(message)));
}
