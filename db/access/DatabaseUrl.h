#pragma once
// One database URL split into its parts: scheme://user:password@host:port/database?name=value&..., where
// host:port may be a list, host1:port1,host2:port2 (libpq's form for a primary and its standbys).
// A plain value that owns its texts; parse() percent-decodes every part but the scheme.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One address of a list of hosts.
struct HostAndPort {
  std::string host;  // an IPv6 address without its brackets
  std::string port;  // digits only, or empty
  bool operator==(const HostAndPort&) const = default;
};

struct DatabaseUrl {
  std::string scheme;                                        // lower case, e.g. "postgresql", "mssql+odbc"
  std::optional<std::string> user;                           // absent when the URL has no user part
  std::optional<std::string> password;                       // absent when the user part has no colon
  std::string host;                                          // the first host; an IPv6 address without brackets
  std::string port;                                          // its port: digits only, or empty
  std::vector<HostAndPort> other_hosts;                      // the hosts after the first, in the order written
  std::string database;                                      // for sqlite:///path, the path
  std::vector<std::pair<std::string, std::string>> options;  // in the order written

  // Throws DatabaseError naming what is wrong. The user information ends at the last '@' before the
  // path, so an unencoded '@' or '/' in a password still parses; '?' and '%' must be encoded. In a list of
  // hosts none is empty, and no host holds ',' (not even encoded), which would split it in libpq's list.
  static DatabaseUrl parse(std::string_view url);

  // The value of the first option of that name (ASCII case-insensitive), if any.
  std::optional<std::string> option(std::string_view name) const;
};

// True when the text begins with "letters://", the way a URL of any scheme does.
bool starts_with_scheme(std::string_view text);

// Every byte outside the URL's unreserved set (ASCII letters and digits, '-', '.', '_', '~') as %XX, the
// way a user writes a user name or password into a connection text.
std::string percent_encode(std::string_view text);

// Decodes %XX escapes (and '+' as a space when plus_is_space); throws DatabaseError on a bad escape.
std::string percent_decode(std::string_view text, bool plus_is_space = false);
