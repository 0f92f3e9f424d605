#pragma once
// Hides the password of one connection text in the client texts that go into a box: every occurrence
// becomes "****". A plain value made from the connection text; it owns copies of the texts it hides.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/access/DatabaseKind.h"

class SecretMask {
 public:
  // Masks nothing.
  SecretMask() = default;
  // The password of a server connection text (a URL tail or a whole URL): in the user part and in
  // ?password= and ?pwd= options. An SQLite path holds none; a kind not known (nullopt) has its text
  // searched like a server's. A text that is no valid URL is still searched for its user part, by the
  // last '@'.
  SecretMask(std::optional<DatabaseKind> kind, std::string_view connection_text);

  // The message with each form of the password replaced: as written, percent-decoded, percent-encoded
  // and as an ODBC value; where the written password holds '?', '&' or '=', which end a URL part, each
  // piece between them as well, since a parser that stopped there repeats a piece. An occurrence counts
  // where it is not part of a longer word of the message (a short password would otherwise eat letters).
  std::string mask(std::string_view message) const { return mask(message, kMask); }
  // The same with each occurrence replaced by `shown` instead of kMask.
  std::string mask(std::string_view message, std::string_view shown) const;

  static constexpr std::string_view kMask = "****";

 private:
  void add(std::string secret);
  // The password itself, percent-encoded and as an ODBC value.
  void add_forms(std::string_view password);
  // As written in the text, percent-decoded, and the pieces between '?', '&' and '='.
  void add_written_password(std::string_view written);

  std::vector<std::string> secrets_;  // longest first, so that a longer form is hidden whole
};
