/*
 * Turns TLS option texts into optional fields, checks them and hands them to Connector/C, then
 * reads back how the channel is protected and, through Connector/C's TLS structure, reaches the
 * OpenSSL session under an encrypted connection. The expected order is take for each option, apply
 * before the connect, check_server_offers_tls after the greeting and again once connected, then
 * mysql_tls_connected; mysql_tls_peek relies on that last call having made the socket
 * non-blocking. No state is kept between calls beyond the option fields.
 */
#include "db/access/mysql_tls.h"

#include <ma_pvio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "common/text.h"
#include "db/access/DatabaseError.h"
#include "db/access/socket_calls.h"

namespace {

// ssl_mode and ssl-mode, in any case, as one name.
std::string spelled(std::string_view name) {
  std::string out;
  // Maps '_' to '-' and ASCII A-Z to lower case, so "SSL_Mode" becomes "ssl-mode"; every other
  // byte passes through unchanged.
  for (const char c : name) out += c == '_' ? '-' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

std::string upper(std::string_view value) {
  std::string out;
  for (const char c : value) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

MysqlTlsOptions::Mode parse_mode(const std::string& value) {
  using Mode = MysqlTlsOptions::Mode;
  // ASCII upper-casing makes the value case-insensitive ("verify_ca" matches VERIFY_CA); any other
  // text throws instead of falling back to a default.
  const std::string mode = upper(value);
  if (mode == "DISABLED") return Mode::kDisabled;
  if (mode == "PREFERRED") return Mode::kPreferred;
  if (mode == "REQUIRED") return Mode::kRequired;
  if (mode == "VERIFY_CA") return Mode::kVerifyCa;
  if (mode == "VERIFY_IDENTITY") return Mode::kVerifyIdentity;
  throw DatabaseError("valor inválido para a opção ssl-mode: \"" + value +
                      "\" (aceitos: DISABLED, PREFERRED, REQUIRED, VERIFY_CA, VERIFY_IDENTITY)");
}

// A comma-separated list of the protocols Connector/C knows, as MARIADB_OPT_TLS_VERSION takes it.
void check_tls_version(const std::string& value) {
  std::string_view rest = value;
  for (;;) {
    const size_t comma = rest.find(',');
    // Each item is trimmed and must be one of the four names: "TLSv1.2, TLSv1.3" passes, while
    // "TLSv1.2," fails because its empty last item matches none, and so does an empty value.
    const std::string_view item = text::trim(rest.substr(0, comma));
    if (item != "TLSv1.0" && item != "TLSv1.1" && item != "TLSv1.2" && item != "TLSv1.3")
      throw DatabaseError("valor inválido para a opção tls-version: \"" + value +
                          "\" (aceitos: TLSv1.2 e TLSv1.3, separados por vírgula)");
    if (comma == std::string_view::npos) return;
    // The loop ends only at the last item (no comma left) or at a throw.
    rest.remove_prefix(comma + 1);
  }
}

void check_readable_file(const char* option, const std::optional<std::string>& path) {
  if (!path) return;
  std::error_code error;
  // The error_code overload keeps filesystem failures from throwing, so a missing or unreachable
  // path reads as not a regular file; opening the stream then tests that it can be read.
  const bool file = std::filesystem::is_regular_file(*path, error);
  if (!file || !std::ifstream(*path, std::ios::binary))
    throw DatabaseError(std::string("não foi possível ler o arquivo da opção ") + option + ": \"" + *path + "\"");
}

void check_readable_folder(const char* option, const std::optional<std::string>& path) {
  if (!path) return;
  std::error_code error;
  const bool folder = std::filesystem::is_directory(*path, error);
  // The iterator is built only to see whether the folder can be opened; a failure sets `error`.
  if (folder) std::filesystem::directory_iterator(*path, error);
  if (!folder || error)
    throw DatabaseError(std::string("não foi possível ler a pasta da opção ") + option + ": \"" + *path + "\"");
}

// An absent option becomes null for Connector/C's calls.
const char* c_str(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

}  // namespace

bool MysqlTlsOptions::take(const std::string& name, const std::string& value) {
  const std::string option = spelled(name);
  // Setting the same option again overwrites the earlier value; a false return leaves the name to
  // the caller.
  if (option == "ssl-mode")
    mode_ = parse_mode(value);
  else if (option == "ssl-ca")
    ca_ = value;
  else if (option == "ssl-capath")
    capath_ = value;
  else if (option == "ssl-cert")
    cert_ = value;
  else if (option == "ssl-key")
    key_ = value;
  else if (option == "ssl-crl")
    crl_ = value;
  else if (option == "tls-version") {
    // The value is checked before it is stored, so a bad tls-version leaves the earlier one in
    // place.
    check_tls_version(value);
    tls_version_ = value;
  } else {
    return false;
  }
  return true;
}

MysqlTlsOptions::Mode MysqlTlsOptions::mode() const {
  if (mode_) return *mode_;
  // No ssl-mode given: naming a CA picks VERIFY_CA, otherwise PREFERRED.
  return ca_ || capath_ ? Mode::kVerifyCa : Mode::kPreferred;
}

void MysqlTlsOptions::apply(MYSQL* conn) const {
  // The paths are checked for every mode, DISABLED included, so an unreadable path fails even when
  // TLS is not used.
  check_readable_file("ssl-ca", ca_);
  check_readable_folder("ssl-capath", capath_);
  check_readable_file("ssl-cert", cert_);
  check_readable_file("ssl-key", key_);
  check_readable_file("ssl-crl", crl_);
  const Mode mode = this->mode();
  // This holds for an explicit VERIFY_CA or VERIFY_IDENTITY too, not only for the default.
  if ((mode == Mode::kVerifyCa || mode == Mode::kVerifyIdentity) && !ca_ && !capath_)
    throw DatabaseError(std::string("ssl-mode=") + (mode == Mode::kVerifyCa ? "VERIFY_CA" : "VERIFY_IDENTITY") +
                        " pede ssl-ca ou ssl-capath: a autoridade certificadora que assina o certificado do servidor");
  if (mode == Mode::kDisabled) return;
  // No cipher list is passed (the last argument), so Connector/C's own default applies.
  mysql_ssl_set(conn, c_str(key_), c_str(cert_), c_str(ca_), c_str(capath_), nullptr);
  if (crl_) mysql_options(conn, MYSQL_OPT_SSL_CRL, crl_->c_str());
  if (tls_version_) mysql_options(conn, MARIADB_OPT_TLS_VERSION, tls_version_->c_str());
  // PREFERRED stops before enforcement: TLS is used only when the server offers it.
  if (mode == Mode::kPreferred) return;
  const my_bool on = 1;
  mysql_options(conn, MYSQL_OPT_SSL_ENFORCE, &on);
  if (mode == Mode::kVerifyIdentity) mysql_options(conn, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
}

void MysqlTlsOptions::check_server_offers_tls(MYSQL* conn, bool connected) const {
  const Mode mode = this->mode();
  if (mode == Mode::kDisabled || mode == Mode::kPreferred) return;
  // Before the greeting the capabilities are 0: nothing is known yet.
  const bool offered = connected ? mysql_security(conn).channel == ConnectionSecurity::Channel::kEncrypted
                                 : conn->server_capabilities == 0 || (conn->server_capabilities & CLIENT_SSL);
  if (offered) return;
  const char* name = mode == Mode::kRequired ? "REQUIRED" : mode == Mode::kVerifyCa ? "VERIFY_CA" : "VERIFY_IDENTITY";
  throw DatabaseError(std::string("o servidor MySQL não oferece conexão criptografada (TLS), que ssl-mode=") + name +
                      " exige");
}

ConnectionSecurity mysql_security(MYSQL* conn) {
  const char* cipher = nullptr;
  const char* protocol = nullptr;
  // An empty or missing cipher name means the channel is in clear; a missing protocol name becomes
  // an empty text.
  mariadb_get_infov(conn, MARIADB_CONNECTION_SSL_CIPHER, &cipher);
  mariadb_get_infov(conn, MARIADB_CONNECTION_TLS_VERSION, &protocol);
  if (!cipher || !*cipher) return {ConnectionSecurity::Channel::kClear, "", ""};
  return ConnectionSecurity::encrypted(protocol ? protocol : "", cipher);
}

namespace {

// The OpenSSL session of an encrypted connection, null for one in clear; `known` false when Connector/C is
// built on another TLS library.
SSL* openssl_session(MYSQL* conn, bool& known) {
  // Connector/C's MARIADB_TLS (ma_tls.h), which ma_pvio.h declares only inside Connector/C's own build.
  struct ConnectorTls {
    // The field order must match Connector/C's structure, since `ssl` is read through this layout;
    // only `ssl` is used.
    void* data;
    MARIADB_PVIO* pvio;
    void* ssl;
  };
  known = true;
  const MARIADB_PVIO* pvio = conn->net.pvio;
  // No TLS layer (ctls null) returns null with `known` still true: a connection in clear.
  const auto* tls = pvio ? static_cast<const ConnectorTls*>(pvio->ctls) : nullptr;
  if (!tls || !tls->ssl) return nullptr;
  const char* library = nullptr;
  mariadb_get_infov(conn, MARIADB_TLS_LIBRARY, &library);
  // Only a library name starting with "OpenSSL" lets the pointer be taken as an SSL*.
  known = library && std::strncmp(library, "OpenSSL", 7) == 0;
  return known ? static_cast<SSL*>(tls->ssl) : nullptr;
}

}  // namespace

void mysql_tls_connected(MYSQL* conn) {
  bool known = false;
  SSL* ssl = openssl_session(conn, known);
  if (!ssl) return;
  SSL_set_read_ahead(ssl, 1);
  make_socket_non_blocking(mysql_get_socket(conn));
}

MysqlTlsPeek mysql_tls_peek(MYSQL* conn, unsigned char* out, size_t size) {
  MysqlTlsPeek peek;
  SSL* ssl = openssl_session(conn, peek.known);
  // Without a session every count stays zero; `known` tells the caller whether that means a clear
  // connection or a library that cannot be looked into.
  if (!ssl) return peek;
  // The peek decrypts the next record once it is whole; SSL_pending then counts what is left of it.
  unsigned char byte = 0;
  const int got =
      size > 0 ? SSL_peek(ssl, out, static_cast<int>(std::min<size_t>(size, 1 << 30))) : SSL_peek(ssl, &byte, 1);
  if (got > 0) {
    peek.copied = std::min(static_cast<size_t>(got), size);
    // After a successful peek SSL_pending counts the decrypted record's bytes, which may exceed
    // what was copied.
    peek.bytes = std::max(static_cast<size_t>(SSL_pending(ssl)), static_cast<size_t>(got));
  } else {
    const int error = SSL_get_error(ssl, got);
    // Wanting to read or write means a record is still arriving; any other error, a close by the
    // server included, marks the session ended. The error queue is cleared so a stale entry cannot
    // sway a later SSL_get_error on this thread.
    peek.ended = error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE;
    ERR_clear_error();
  }
  // SSL_has_pending also counts bytes not yet decrypted, so part of a record sets `held`.
  peek.held = peek.bytes > 0 || SSL_has_pending(ssl) == 1;
  return peek;
}

bool mysql_tls_buffer_known(MYSQL* conn) {
  bool known = true;
  // The session itself is discarded; `known` starts true and stays true on a connection in clear.
  openssl_session(conn, known);
  return known;
}

size_t mysql_tls_record_bytes(MYSQL* conn) { return conn->net.pvio && conn->net.pvio->ctls ? 21 : 0; }
