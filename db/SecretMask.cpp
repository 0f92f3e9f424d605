#include "db/SecretMask.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <optional>

#include "db/access/DatabaseUrl.h"
#include "db/access/odbc_connection_string.h"

namespace {

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool names_password(std::string_view option) { return iequals(option, "password") || iequals(option, "pwd"); }

// A file path holds no password; every other kind's text is a URL or the part of one after its scheme.
bool may_hold_password(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::kSqlite:
      return false;
    case DatabaseKind::kPostgres:
    case DatabaseKind::kMysql:
    case DatabaseKind::kSqlServer:
    case DatabaseKind::kOracle:
      return true;
  }
  return true;
}

std::string_view after_scheme(std::string_view text) {
  if (!starts_with_scheme(text)) return text;
  return text.substr(text.find("://") + 3);
}

// The password between the first ':' and `at` of `rest`; none when the user part has no colon.
std::optional<std::string_view> password_before(std::string_view rest, size_t at) {
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view info = rest.substr(0, at);
  const size_t colon = info.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return info.substr(colon + 1);
}

std::optional<DatabaseUrl> parsed(std::string_view text) {
  try {
    return DatabaseUrl::parse(starts_with_scheme(text) ? std::string(text) : "x://" + std::string(text));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// ASCII letters and digits, and every byte of a non-ASCII character.
bool is_word_byte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80;
}

// An occurrence whose edge is a word character must not go on into a word of the message on that side:
// the password "p" is not the p of "port".
bool stands_alone(std::string_view text, size_t at, size_t length) {
  const bool open_before = !is_word_byte(text[at]) || at == 0 || !is_word_byte(text[at - 1]);
  const size_t end = at + length;
  const bool open_after = !is_word_byte(text[end - 1]) || end == text.size() || !is_word_byte(text[end]);
  return open_before && open_after;
}

void replace_all(std::string& text, std::string_view secret, std::string_view shown) {
  for (size_t at = text.find(secret); at != std::string::npos;) {
    if (stands_alone(text, at, secret.size())) {
      text.replace(at, secret.size(), shown);
      at = text.find(secret, at + shown.size());
    } else {
      at = text.find(secret, at + 1);
    }
  }
}

}  // namespace

SecretMask::SecretMask(std::optional<DatabaseKind> kind, std::string_view connection_text) {
  if (kind && !may_hold_password(*kind)) return;
  const std::string_view rest = after_scheme(connection_text);
  const std::optional<DatabaseUrl> url = parsed(connection_text);
  if (url) {
    // DatabaseUrl's own rule: the user part ends at the last '@' before the options.
    const std::string_view main = rest.substr(0, rest.find('?'));
    if (const auto written = password_before(main, main.rfind('@'))) add_written_password(*written);
    for (const auto& [name, value] : url->options)
      if (names_password(name)) add_forms(value);
  }
  // A text that does not parse (an unencoded '?' in the password, say) may still show its password.
  if (!url || !url->password)
    if (const auto written = password_before(rest, rest.rfind('@'))) add_written_password(*written);
}

void SecretMask::add(std::string secret) {
  if (secret.empty() || std::find(secrets_.begin(), secrets_.end(), secret) != secrets_.end()) return;
  secrets_.push_back(std::move(secret));
  std::stable_sort(secrets_.begin(), secrets_.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void SecretMask::add_forms(std::string_view password) {
  add(std::string(password));
  add(percent_encode(password));
  add(odbc_value(password));
}

void SecretMask::add_written_password(std::string_view written) {
  add_forms(written);
  try {
    add_forms(percent_decode(written));
  } catch (const std::exception&) {
  }
  if (written.find_first_of("?&=") == std::string_view::npos) return;
  for (size_t start = 0; start <= written.size();) {
    const size_t end = std::min(written.find_first_of("?&=", start), written.size());
    add(std::string(written.substr(start, end - start)));
    start = end + 1;
  }
}

std::string SecretMask::mask(std::string_view message, std::string_view shown) const {
  std::string out(message);
  for (const std::string& secret : secrets_) replace_all(out, secret, shown);
  return out;
}
