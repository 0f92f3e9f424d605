// The SQL Server and Oracle connection-string builders on URLs of any parts: parsed back by the ODBC
// grammar (KEY=value pairs split at ';', a value in braces running to a '}' not doubled, '}}' standing for
// '}'), a built string holds exactly the keywords the URL asks for, in order, each with its value unchanged:
// no value can add or change a keyword, and the address's port is never part of a host but for Microsoft's
// drivers. A refusal is a DatabaseError, and only for the reasons documented.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/access/Connection.h"
#include "db/access/odbc_connection_string.h"
#include "fuzz/check.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Reads a connection string the way a driver does; nullopt when it breaks the grammar.
std::optional<Pairs> parse_connection_string(std::string_view s) {
  Pairs pairs;
  size_t i = 0;
  while (i < s.size()) {
    const size_t eq = s.find('=', i);
    if (eq == std::string_view::npos) return std::nullopt;
    const std::string_view key = s.substr(i, eq - i);
    if (key.find_first_of(";{}") != std::string_view::npos) return std::nullopt;
    i = eq + 1;
    std::string value;
    if (i < s.size() && s[i] == '{') {
      for (++i;; ++i) {
        if (i >= s.size()) return std::nullopt;  // an unclosed brace
        if (s[i] != '}') {
          value += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '}') {
          value += '}';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      if (i < s.size() && s[i] != ';') return std::nullopt;  // text after the closing brace
    } else {
      const size_t end = std::min(s.find(';', i), s.size());
      value = std::string(trim(s.substr(i, end - i)));
      i = end;
    }
    pairs.emplace_back(std::string(trim(key)), std::move(value));
    ++i;  // past the ';'
  }
  return pairs;
}

bool is_plain_keyword(std::string_view name) {
  return !name.empty() && name.front() != ' ' && name.back() != ' ' &&
         std::all_of(name.begin(), name.end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ' || c == '-' || c == '.';
         });
}

// A text of any bytes, or one of the characters that matter to the grammar, often.
std::string any_text(FuzzedDataProvider& in, size_t most) {
  if (in.ConsumeBool()) return in.ConsumeRandomLengthString(most);
  static constexpr std::string_view kTricky[] = {";", "}",       "{",        "=",           "}}", "{x}",
                                                 " ", "a;PWD=x", "}; UID=x", ";DRIVER={y}", "\t", ""};
  std::string out;
  for (int k = in.ConsumeIntegralInRange<int>(0, 4); k > 0; --k)
    out += kTricky[in.ConsumeIntegralInRange<size_t>(0, std::size(kTricky) - 1)];
  return out;
}

DatabaseUrl any_url(FuzzedDataProvider& in) {
  DatabaseUrl url;
  url.scheme = "mssql+odbc";
  if (in.ConsumeBool()) url.user = any_text(in, 32);
  if (in.ConsumeBool()) url.password = any_text(in, 32);
  url.host = any_text(in, 32);
  if (in.ConsumeBool()) url.port = std::to_string(in.ConsumeIntegralInRange<int>(0, 65535));
  if (in.ConsumeBool()) url.database = any_text(in, 32);
  for (int k = in.ConsumeIntegralInRange<int>(0, 4); k > 0; --k) {
    std::string name = in.ConsumeBool()   ? "driver"
                       : in.ConsumeBool() ? "Encrypt"
                       : in.ConsumeBool() ? "Port"
                                          : in.ConsumeRandomLengthString(12);
    url.options.emplace_back(std::move(name), any_text(in, 32));
  }
  return url;
}

bool names_dsn(const DatabaseUrl& url) { return url.port.empty() && url.database.empty(); }

// The SQL Server path writes the address's port in PORT for this URL's driver.
bool port_keyword(const DatabaseUrl& url) {
  return !url.port.empty() && !names_dsn(url) &&
         odbc_port_form(url.option("driver").value_or(kDefaultSqlServerDriver)) == OdbcPortForm::kPortKeyword;
}

// Why the builders must refuse this URL, if they must.
bool must_refuse(const DatabaseUrl& url, bool oracle) {
  for (const auto& [name, value] : url.options) {
    if (!iequals(name, "driver") && !is_plain_keyword(name)) return true;
    if (!oracle && port_keyword(url) && iequals(name, "PORT")) return true;
  }
  return names_dsn(url) && (url.host.empty() || url.option("driver").has_value());
}

Pairs expected_pairs(const DatabaseUrl& url, bool oracle) {
  Pairs pairs;
  if (names_dsn(url)) {
    pairs.emplace_back("DSN", url.host);
  } else if (oracle) {
    pairs.emplace_back("DRIVER", url.option("driver").value_or(kDefaultOracleDriver));
    std::string address = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
    if (!url.port.empty()) address += ":" + url.port;
    if (!url.database.empty()) address += "/" + url.database;
    pairs.emplace_back("DBQ", address);
  } else {
    pairs.emplace_back("DRIVER", url.option("driver").value_or(kDefaultSqlServerDriver));
    pairs.emplace_back("SERVER", url.port.empty() || port_keyword(url) ? url.host : url.host + "," + url.port);
    if (port_keyword(url)) pairs.emplace_back("PORT", url.port);
    if (!url.database.empty()) pairs.emplace_back("DATABASE", url.database);
  }
  if (url.user) pairs.emplace_back("UID", *url.user);
  if (url.password) pairs.emplace_back("PWD", *url.password);
  for (const auto& [name, value] : url.options)
    if (!iequals(name, "driver")) pairs.emplace_back(name, value);
  return pairs;
}

void check_builder(const DatabaseUrl& url, bool oracle) {
  std::string built;
  try {
    built = oracle ? oracle_connection_string(url) : sqlserver_connection_string(url);
  } catch (const DatabaseError&) {
    fuzz::check(must_refuse(url, oracle), "a refusal has a documented reason");
    return;
  }
  fuzz::check(!must_refuse(url, oracle), "a URL that must be refused is refused");
  const std::optional<Pairs> parsed = parse_connection_string(built);
  fuzz::check(parsed.has_value(), "the built string keeps the ODBC grammar");
  fuzz::check(*parsed == expected_pairs(url, oracle), "the built string holds exactly the asked keywords and values");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const DatabaseUrl url = any_url(in);
  check_builder(url, false);
  check_builder(url, true);
  const std::string value = in.ConsumeRemainingBytesAsString();
  const std::optional<Pairs> one = parse_connection_string("K=" + odbc_value(value));
  fuzz::check(one && *one == Pairs{{"K", value}}, "odbc_value keeps any value whole");
  return 0;
}
