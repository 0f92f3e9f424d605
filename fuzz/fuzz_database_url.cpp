// DatabaseUrl::parse on any text, and on URLs written from any parts: parsing either fails with a
// DatabaseError or keeps its promises (a lower-case scheme, a port of at most five digits up to 65535), and
// a URL whose parts are all percent-encoded parses back to exactly those parts.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "db/access/Connection.h"
#include "db/access/DatabaseUrl.h"
#include "fuzz/check.h"

namespace {

void check_promises(const DatabaseUrl& url) {
  for (const char c : url.scheme) fuzz::check(!(c >= 'A' && c <= 'Z'), "the scheme is lower case");
  fuzz::check(url.port.size() <= 5, "a port has at most five digits");
  for (const char c : url.port) fuzz::check(c >= '0' && c <= '9', "a port is digits");
  fuzz::check(url.port.empty() || std::stoi(url.port) <= 65535, "a port is at most 65535");
  for (const HostAndPort& other : url.other_hosts) {
    fuzz::check(!other.host.empty(), "a host of a list is not empty");
    fuzz::check(other.port.size() <= 5 && (other.port.empty() || std::stoi(other.port) <= 65535),
                "a port of a list is at most 65535");
  }
  fuzz::check(!url.password || url.user, "a password comes with a user");
  for (const auto& [name, value] : url.options) fuzz::check(url.option(name).has_value(), "every option is found");
}

void parse_any_text(std::string_view text) {
  (void)starts_with_scheme(text);
  try {
    (void)percent_decode(text, text.size() % 2 == 0);
  } catch (const DatabaseError&) {
  }
  try {
    check_promises(DatabaseUrl::parse(text));
  } catch (const DatabaseError&) {
  }
}

// Builds scheme://[user[:password]@]host[:port][/database][?name=value&...] from encoded parts.
void round_trip(FuzzedDataProvider& in) {
  DatabaseUrl expected;
  expected.scheme = "postgresql";
  if (in.ConsumeBool()) expected.user = in.ConsumeRandomLengthString(64);
  if (expected.user && in.ConsumeBool()) expected.password = in.ConsumeRandomLengthString(64);
  expected.host = in.ConsumeRandomLengthString(64);
  if (in.ConsumeBool()) expected.port = std::to_string(in.ConsumeIntegralInRange<int>(0, 65535));
  expected.database = in.ConsumeRandomLengthString(64);
  const int options = in.ConsumeIntegralInRange<int>(0, 4);
  for (int k = 0; k < options; ++k) {
    std::string name = in.ConsumeRandomLengthString(16);
    if (name.empty()) name = "k";
    expected.options.emplace_back(name, in.ConsumeRandomLengthString(32));
  }

  std::string url = expected.scheme + "://";
  if (expected.user) {
    url += percent_encode(*expected.user);
    if (expected.password) url += ":" + percent_encode(*expected.password);
    url += "@";
  }
  url += percent_encode(expected.host);
  if (!expected.port.empty()) url += ":" + expected.port;
  if (!expected.database.empty()) url += "/" + percent_encode(expected.database);
  for (size_t k = 0; k < expected.options.size(); ++k)
    url += (k == 0 ? "?" : "&") + percent_encode(expected.options[k].first) + "=" +
           percent_encode(expected.options[k].second);

  // A NUL byte in any part is refused (the clients would cut the text there); every other URL parses.
  const auto holds_nul = [](const std::string& part) { return part.find('\0') != std::string::npos; };
  bool refused = (expected.user && holds_nul(*expected.user)) || (expected.password && holds_nul(*expected.password)) ||
                 holds_nul(expected.host) || holds_nul(expected.database);
  // A ',' in a host, even encoded, would split libpq's list of hosts, so it is refused too.
  refused = refused || expected.host.find(',') != std::string::npos;
  for (const auto& [name, value] : expected.options) refused = refused || holds_nul(name) || holds_nul(value);

  DatabaseUrl parsed;
  try {
    parsed = DatabaseUrl::parse(url);
  } catch (const DatabaseError&) {
    fuzz::check(refused, "a URL of encoded parts without NUL, and no ',' in its host, parses");
    return;
  }
  fuzz::check(!refused, "a URL with an encoded NUL, or a ',' in its host, is refused");
  fuzz::check(parsed.scheme == expected.scheme, "the scheme comes back");
  fuzz::check(parsed.user == expected.user, "the user comes back");
  fuzz::check(parsed.password == expected.password, "the password comes back");
  fuzz::check(parsed.host == expected.host, "the host comes back");
  fuzz::check(parsed.port == expected.port, "the port comes back");
  fuzz::check(parsed.other_hosts.empty(), "one host makes no list");
  fuzz::check(parsed.database == expected.database, "the database comes back");
  fuzz::check(parsed.options == expected.options, "the options come back in order");
}

}  // namespace

// Input: one byte choosing the mode (even: the rest is a URL text; odd: the rest gives the parts).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) {
    parse_any_text(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
  }
  FuzzedDataProvider in(data + 1, size - 1);
  round_trip(in);
  return 0;
}
