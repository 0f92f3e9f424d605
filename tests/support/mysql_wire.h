#pragma once
// The MySQL protocol as the tests' own servers (FakeServer) speak it: packets, the greeting and login of a
// MariaDB 10.11 without TLS, OK, error and EOF packets, column definitions of text columns. Header-only,
// stateless.
#include <cstdint>
#include <string>

#include "tests/support/FakeServer.h"

inline std::string little_endian(uint64_t value, int bytes) {
  std::string out;
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
  return out;
}

namespace my {

using Session = FakeServer::Session;

// One packet: the payload's length (3 bytes), the sequence number and the payload; `sequence` goes on.
inline std::string packet(uint8_t& sequence, const std::string& payload) {
  return little_endian(payload.size(), 3) + static_cast<char>(sequence++) + payload;
}

// The payload of the client's next packet.
inline std::string take_packet(Session& session) {
  const std::string header = session.read(4);
  const size_t size = static_cast<unsigned char>(header[0]) | static_cast<unsigned char>(header[1]) << 8 |
                      static_cast<unsigned char>(header[2]) << 16;
  return session.read(size);
}

inline std::string length_encoded(const std::string& text) {
  const size_t n = text.size();
  if (n < 251) return static_cast<char>(n) + text;
  if (n < (1u << 16)) return "\xFC" + little_endian(n, 2) + text;
  if (n < (1u << 24)) return "\xFD" + little_endian(n, 3) + text;
  return "\xFE" + little_endian(n, 8) + text;
}

// CLIENT_MYSQL, LONG_FLAG, CONNECT_WITH_DB, PROTOCOL_41, TRANSACTIONS, SECURE_CONNECTION, MULTI_RESULTS,
// PS_MULTI_RESULTS, PLUGIN_AUTH: no TLS, and EOF packets after column definitions.
inline constexpr uint32_t kCapabilities = 0x1 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x20000 | 0x40000 | 0x80000;

inline std::string greeting() {
  return std::string("\x0A") + "5.5.5-10.11.0-MariaDB" + '\0' + little_endian(7, 4) + "abcdefgh" + '\0' +
         little_endian(kCapabilities & 0xFFFF, 2) + "\x2D" + little_endian(2, 2) +
         little_endian(kCapabilities >> 16, 2) + static_cast<char>(21) + std::string(10, '\0') + "ijklmnopqrst" + '\0' +
         "mysql_native_password" + '\0';
}

// An OK packet's payload: `affected_rows` (below 251), no insert id, autocommit on, no warnings.
inline std::string ok(uint8_t affected_rows = 0) {
  return std::string(1, '\0') + static_cast<char>(affected_rows) + std::string("\x00\x02\x00\x00\x00", 5);
}
// An error packet's payload: the error number, '#', the SQLSTATE and the message.
inline std::string error(uint16_t code, const std::string& sqlstate, const std::string& message) {
  return "\xFF" + little_endian(code, 2) + "#" + sqlstate + message;
}
inline std::string eof() { return std::string("\xFE\x00\x00\x02\x00", 5); }

inline std::string column_definition(int c) {
  return length_encoded("def") + length_encoded("db") + length_encoded("t") + length_encoded("t") +
         length_encoded("c" + std::to_string(c)) + length_encoded("c" + std::to_string(c)) + "\x0C" +
         little_endian(45, 2) + little_endian(1024, 4) + "\xFD" + little_endian(0, 2) + '\0' + little_endian(0, 2);
}

inline std::string columns(uint8_t& sequence, int width) {
  std::string out;
  for (int c = 0; c < width; ++c) out += packet(sequence, column_definition(c));
  return out + packet(sequence, eof());
}

inline void log_in(Session& session) {
  uint8_t sequence = 0;
  session.send(packet(sequence, greeting()));
  take_packet(session);
  sequence = 2;
  session.send(packet(sequence, ok()));
}

}  // namespace my
