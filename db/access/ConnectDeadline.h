#pragma once
// How long a connect may wait for a server that took the connection and does not answer, and the failure
// when that time is up. A plain value, started when it is made; the client's connect loop asks it between
// its waits, and a blocking client (ODBC) hands its limit to the driver.
#include <chrono>
#include <string>
#include <string_view>

#include "db/access/DatabaseError.h"

// The limit of every connect unless the caller says otherwise; the README states it.
inline constexpr std::chrono::seconds kDefaultConnectLimit{15};

// The server did not finish the connect within the limit. what() is "o servidor {kind} em {address} não
// respondeu em {N} s" ("o servidor em {address} ..." without a kind).
class ServerSilent : public DatabaseError {
 public:
  ServerSilent(std::string_view kind, std::string address, std::chrono::seconds limit);

  const std::string& address() const { return address_; }
  std::chrono::seconds limit() const { return limit_; }

 private:
  std::string address_;
  std::chrono::seconds limit_;
};

class ConnectDeadline {
 public:
  // Starts now. A `limit` of 0 never passes. `kind` and `address` name the server in the failure.
  ConnectDeadline(std::chrono::seconds limit, std::string_view kind, std::string address);

  std::chrono::seconds limit() const { return limit_; }
  bool passed() const;
  // The time since the start.
  std::chrono::steady_clock::duration elapsed() const { return std::chrono::steady_clock::now() - start_; }
  // Throws ServerSilent once the limit has passed.
  void check() const {
    if (passed()) throw_silent();
  }
  [[noreturn]] void throw_silent() const;

 private:
  std::chrono::seconds limit_;
  std::string kind_;
  std::string address_;
  std::chrono::steady_clock::time_point start_;
};

// "host:port" as a user writes it ("[::1]:5432" for an IPv6 address); "localhost" for an empty host, and
// the host alone without a port.
std::string server_address(std::string_view host, std::string_view port);
