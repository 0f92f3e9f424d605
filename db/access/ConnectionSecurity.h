#pragma once
// How a connection's channel is protected, as the client reports it once connected: a local file, a network
// connection in clear or encrypted (with the protocol and cipher the client names), or not known (an ODBC
// driver keeps it to itself). A plain value.
#include <string>
#include <utility>

struct ConnectionSecurity {
  enum class Channel { kLocalFile, kClear, kEncrypted, kUnknown };
  Channel channel = Channel::kUnknown;
  std::string protocol;  // e.g. TLSv1.3; empty unless encrypted
  std::string cipher;    // e.g. TLS_AES_256_GCM_SHA384; empty unless encrypted

  static ConnectionSecurity encrypted(std::string protocol, std::string cipher) {
    return {Channel::kEncrypted, std::move(protocol), std::move(cipher)};
  }
  bool operator==(const ConnectionSecurity&) const = default;
};

// The sentence the window shows about it, e.g. "Conexão criptografada: TLSv1.3, TLS_AES_256_GCM_SHA384".
std::string describe(const ConnectionSecurity& security);
