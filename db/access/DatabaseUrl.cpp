#include "db/access/DatabaseUrl.h"

#include <algorithm>
#include <cctype>

#include "db/access/Connection.h"

namespace {

constexpr std::string_view kSchemeEnd = "://";

[[noreturn]] void throw_bad_url(const std::string& why) {
  throw DatabaseError("URL de banco de dados inválida: " + why);
}

// The clients read every part up to its first NUL byte: "mmb%00root" would log in as "mmb".
void refuse_nul(std::string_view value, std::string_view part) {
  if (value.find('\0') != std::string_view::npos)
    throw_bad_url(std::string(part) + " contém %00, o caractere NUL, que o cliente cortaria ali");
}

bool is_scheme_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }

// Independent of the C locale, where isalnum may take a byte of a non-ASCII character for a letter.
bool is_unreserved(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string parse_port(std::string_view port) {
  if (port.empty() || port.size() > 5 ||
      !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
    throw_bad_url("porta \"" + std::string(port) + "\"");
  if (std::stoi(std::string(port)) > 65535) throw_bad_url("porta \"" + std::string(port) + "\"");
  return std::string(port);
}

HostAndPort parse_host_and_port(std::string_view hostport) {
  HostAndPort address;
  if (!hostport.empty() && hostport.front() == '[') {
    const size_t close = hostport.find(']');
    if (close == std::string_view::npos) throw_bad_url("falta o ']' do endereço IPv6");
    address.host = percent_decode(hostport.substr(1, close - 1));
    const std::string_view after = hostport.substr(close + 1);
    if (after.empty()) return address;
    if (after.front() != ':') throw_bad_url("texto depois do endereço IPv6");
    address.port = parse_port(after.substr(1));
    return address;
  }
  const size_t colon = hostport.find(':');
  if (colon == std::string_view::npos) {
    address.host = percent_decode(hostport);
    return address;
  }
  if (hostport.find(':', colon + 1) != std::string_view::npos) throw_bad_url("um endereço IPv6 vai entre colchetes");
  address.host = percent_decode(hostport.substr(0, colon));
  address.port = parse_port(hostport.substr(colon + 1));
  return address;
}

// One host:port, or several separated by ','; a ',' never occurs inside brackets or a port.
void parse_hosts(std::string_view authority, DatabaseUrl& url) {
  const bool several = authority.find(',') != std::string_view::npos;
  for (bool first = true;; first = false) {
    const size_t comma = authority.find(',');
    const std::string_view item = authority.substr(0, comma);
    if (several && item.empty()) throw_bad_url("um host vazio na lista de hosts");
    HostAndPort address = parse_host_and_port(item);
    if (address.host.find(',') != std::string::npos)
      throw_bad_url("o host \"" + address.host + "\" contém ',', que separa os hosts de uma lista");
    if (several && address.host.empty()) throw_bad_url("um host vazio na lista de hosts");
    if (first) {
      url.host = std::move(address.host);
      url.port = std::move(address.port);
    } else {
      url.other_hosts.push_back(std::move(address));
    }
    if (comma == std::string_view::npos) return;
    authority = authority.substr(comma + 1);
  }
}

void parse_user_info(std::string_view info, DatabaseUrl& url) {
  const size_t colon = info.find(':');
  url.user = percent_decode(info.substr(0, colon));
  if (colon != std::string_view::npos) url.password = percent_decode(info.substr(colon + 1));
}

void parse_options(std::string_view query, DatabaseUrl& url) {
  while (!query.empty()) {
    const size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos || eq == 0)
      throw_bad_url("a opção \"" + std::string(pair) + "\" não tem a forma nome=valor");
    url.options.emplace_back(percent_decode(pair.substr(0, eq), true), percent_decode(pair.substr(eq + 1), true));
  }
}

}  // namespace

bool starts_with_scheme(std::string_view text) {
  const size_t end = text.find(kSchemeEnd);
  if (end == std::string_view::npos || end == 0) return false;
  if (!std::isalpha(static_cast<unsigned char>(text.front()))) return false;
  return std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), is_scheme_char);
}

std::string percent_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (is_unreserved(c)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[static_cast<unsigned char>(c) >> 4]);
      out.push_back(kHex[static_cast<unsigned char>(c) & 15]);
    }
  }
  return out;
}

std::string percent_decode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus_is_space) {
      out.push_back(' ');
    } else if (c != '%') {
      out.push_back(c);
    } else {
      if (i + 2 >= text.size()) throw_bad_url("escape '%' incompleto");
      const int h = hex_value(text[i + 1]), l = hex_value(text[i + 2]);
      if (h < 0 || l < 0) throw_bad_url("escape '%' inválido");
      out.push_back(static_cast<char>(h * 16 + l));
      i += 2;
    }
  }
  return out;
}

DatabaseUrl DatabaseUrl::parse(std::string_view text) {
  if (!starts_with_scheme(text)) throw_bad_url("falta o esquema, como postgresql://");
  DatabaseUrl url;
  const size_t scheme_end = text.find(kSchemeEnd);
  url.scheme = lower_ascii(text.substr(0, scheme_end));
  std::string_view rest = text.substr(scheme_end + kSchemeEnd.size());

  const size_t question = rest.find('?');
  if (question != std::string_view::npos) parse_options(rest.substr(question + 1), url);
  const std::string_view main = rest.substr(0, question);

  // An empty authority (sqlite:///path): all that follows is the path, "@" and ":" included.
  const size_t at = main.starts_with('/') ? std::string_view::npos : main.rfind('@');
  const size_t authority_start = at == std::string_view::npos ? 0 : at + 1;
  const size_t slash = main.find('/', authority_start);
  if (at != std::string_view::npos) parse_user_info(main.substr(0, at), url);
  parse_hosts(
      main.substr(authority_start, slash == std::string_view::npos ? std::string_view::npos : slash - authority_start),
      url);
  if (slash != std::string_view::npos) url.database = percent_decode(main.substr(slash + 1));
  refuse_nul(url.user.value_or(""), "o usuário");
  refuse_nul(url.password.value_or(""), "a senha");
  refuse_nul(url.host, "o host");
  for (const HostAndPort& other : url.other_hosts) refuse_nul(other.host, "o host");
  refuse_nul(url.database, "o banco de dados");
  for (const auto& [name, value] : url.options) {
    refuse_nul(name, "o nome de uma opção");
    refuse_nul(value, "a opção " + name);
  }
  return url;
}

std::optional<std::string> DatabaseUrl::option(std::string_view name) const {
  for (const auto& [key, value] : options)
    if (iequals(key, name)) return value;
  return std::nullopt;
}
