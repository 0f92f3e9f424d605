#pragma once
// The TLS options of a MySQL/MariaDB connection text, as the official client spells them (ssl-mode, ssl-ca,
// ssl-capath, ssl-cert, ssl-key, ssl-crl, tls-version) or with underscores (ssl_mode, ...), and how they are
// handed to Connector/C before the connect. A plain value: owns the option texts; borrows the handle it is
// applied to. Lower-case name: one small value type and the functions around it.
#include <mysql.h>

#include <cstddef>
#include <optional>
#include <string>

#include "db/access/ConnectionSecurity.h"

class MysqlTlsOptions {
 public:
  enum class Mode { kDisabled, kPreferred, kRequired, kVerifyCa, kVerifyIdentity };

  // Takes the option if it is one of the TLS options (either spelling) and returns true; false for any other
  // name. Throws DatabaseError for an ssl-mode or tls-version value that is not one of theirs.
  bool take(const std::string& name, const std::string& value);

  // Checks the options together and sets them on `conn`, before any connect: a file or folder that cannot be
  // read, or a verifying mode without ssl-ca or ssl-capath, throws DatabaseError.
  //   DISABLED         nothing: Connector/C stays in clear unless told otherwise.
  //   PREFERRED        mysql_ssl_set (key, cert, ca, capath), MYSQL_OPT_SSL_CRL: TLS whenever the server
  //                    offers it; a CA named is checked (Connector/C checks the chain whenever it has one).
  //   REQUIRED         also MYSQL_OPT_SSL_ENFORCE, which Connector/C 3.3 takes without refusing a server
  //                    that has no TLS: check_server_offers_tls does that.
  //   VERIFY_CA        REQUIRED with ssl-ca or ssl-capath, whose chain check Connector/C makes.
  //   VERIFY_IDENTITY  also MYSQL_OPT_SSL_VERIFY_SERVER_CERT: the host name is checked as well.
  // The default is PREFERRED, or VERIFY_CA once ssl-ca or ssl-capath is given, as the official client does.
  void apply(MYSQL* conn) const;

  Mode mode() const;

  // For REQUIRED and stronger, throws DatabaseError when the server offers no TLS: called between the steps
  // of the connect, once the server's greeting is read (before the client reads the answer to its login; the
  // first login packet, with the user name and the password's answer to the server's challenge, has left by
  // then), and once `connected`, when the connection is not encrypted. Does nothing for the other modes.
  void check_server_offers_tls(MYSQL* conn, bool connected) const;

 private:
  std::optional<Mode> mode_;
  std::optional<std::string> ca_, capath_, cert_, key_, crl_, tls_version_;
};

// How the connection's channel is protected, from Connector/C.
ConnectionSecurity mysql_security(MYSQL* conn);

// The fewest bytes a TLS record adds to what it carries on an encrypted connection (21: a 5-byte header and a
// 16-byte tag, TLS 1.3 one byte more), 0 on one in clear. The socket's SO_RCVLOWAT counts them too.
size_t mysql_tls_record_bytes(MYSQL* conn);

// Readies an encrypted connection on OpenSSL, once connected; does nothing to any other.
// - Connector/C leaves the socket blocking and keeps its non-blocking calls from blocking in clear by
//   flags of each recv and send, but OpenSSL reads and writes the socket itself: a write to a server that
//   reads nothing would block the thread, past any Cancel, until the write timeout. The socket is made
//   non-blocking, and OpenSSL's "wants to read/write" makes Connector/C's call return to its caller's wait.
// - Connector/C fills its read-ahead from the TLS library one record at a time, and a server writes each
//   answer as a record of its own: by default OpenSSL then reads the socket twice per answer (a record's
//   header, then its body). With OpenSSL's own read-ahead on, one read takes what the socket holds and the
//   records wait in OpenSSL's buffer, ciphertext that the socket (and its SO_RCVLOWAT) no longer counts.
void mysql_tls_connected(MYSQL* conn);

// What the TLS layer of an encrypted connection can hand the client now, without waiting on the socket.
struct MysqlTlsPeek {
  size_t bytes = 0;    // plaintext at hand: what is left of the record being read, else the next record's
  size_t copied = 0;   // of those, the bytes copied out (at most the size asked for)
  bool held = false;   // the TLS layer holds bytes not read yet, decrypted or not (part of a record, say)
  bool ended = false;  // the TLS session failed or the server closed it: a read fails at once
  bool known = true;   // false under another TLS library than OpenSSL (not Debian's build): nothing is known
};

// Counts the plaintext the TLS layer can hand on now and copies up to `size` bytes of it into `out` without
// consuming them
// (SSL_peek, which decrypts a record once it has arrived whole; the socket is non-blocking once connected,
// so a record still arriving makes it return nothing instead of waiting). Only one record's plaintext is
// seen at a time. REQUIRES: `conn` is encrypted and mysql_tls_connected ran.
MysqlTlsPeek mysql_tls_peek(MYSQL* conn, unsigned char* out, size_t size);

// Whether what the TLS layer holds of `conn` can be looked into (mysql_tls_peek): on a connection in clear, or
// on one encrypted through OpenSSL; not under another TLS library (such as Schannel; both our builds use OpenSSL).
bool mysql_tls_buffer_known(MYSQL* conn);
