// What the structure reader shows when the server on the other end is hostile or broken: PostgreSQL and
// MySQL servers of the test's own (FakeServer) that speak just enough of each protocol to send a start-up
// error of control characters and malformed bytes, or a huge one. Every box is cut, printable and marked
// as cut.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "common/text.h"
#include "db/DatabaseInspector.h"
#include "db/client_text.h"
#include "tests/support/FakeServer.h"
#include "tests/support/RecordingMessages.h"

namespace {

using Session = FakeServer::Session;

std::string big_endian(uint32_t value, int bytes) {
  std::string out;
  for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
  return out;
}

std::string little_endian(uint64_t value, int bytes) {
  std::string out;
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
  return out;
}

uint32_t read_big_endian(const std::string& bytes) {
  uint32_t value = 0;
  for (unsigned char b : bytes) value = (value << 8) | b;
  return value;
}

// A server's message that no box may show raw: escape sequences, a bell, DEL, C1 controls, malformed bytes
// and every other byte but NUL, repeated to `size` bytes.
std::string hostile_text(size_t size) {
  std::string text = "acesso negado \x1B[2J\x07\x7F\xC2\x9B\xFF\xC3";
  for (int b = 1; text.size() < size; b = b % 255 + 1) text.push_back(static_cast<char>(b));
  text.resize(size);
  return text;
}

namespace pg {

std::string message(char type, const std::string& body) {
  return std::string(1, type) + big_endian(static_cast<uint32_t>(body.size() + 4), 4) + body;
}

// Answers requests for TLS or GSS encryption with 'N' and takes the start-up message.
void take_startup(Session& session) {
  for (;;) {
    const std::string body = session.read(read_big_endian(session.read(4)) - 4);
    const uint32_t code = read_big_endian(body.substr(0, 4));
    if (code != 80877103 && code != 80877104) return;
    session.send("N");
  }
}

std::string parameter(const std::string& name, const std::string& value) {
  return message('S', name + '\0' + value + '\0');
}

void log_in(Session& session) {
  take_startup(session);
  session.send(message('R', big_endian(0, 4)) + parameter("server_version", "15.0") +
               parameter("client_encoding", "UTF8") + parameter("standard_conforming_strings", "on") +
               parameter("integer_datetimes", "on") + message('K', big_endian(7, 4) + big_endian(8, 4)) +
               message('Z', "I"));
}

std::string error_response(const std::string& text) {
  return message('E', std::string("SFATAL") + '\0' + "VFATAL" + '\0' + "C28000" + '\0' + 'M' + text + '\0' + '\0');
}

}  // namespace pg

namespace my {

// One packet: the payload's length (3 bytes), the sequence number and the payload; `sequence` goes on.
std::string packet(uint8_t& sequence, const std::string& payload) {
  return little_endian(payload.size(), 3) + static_cast<char>(sequence++) + payload;
}

std::string length_encoded(const std::string& text) {
  const size_t n = text.size();
  if (n < 251) return static_cast<char>(n) + text;
  if (n < (1u << 16)) return "\xFC" + little_endian(n, 2) + text;
  if (n < (1u << 24)) return "\xFD" + little_endian(n, 3) + text;
  return "\xFE" + little_endian(n, 8) + text;
}

// CLIENT_MYSQL, LONG_FLAG, CONNECT_WITH_DB, PROTOCOL_41, TRANSACTIONS, SECURE_CONNECTION, MULTI_RESULTS,
// PS_MULTI_RESULTS, PLUGIN_AUTH: no TLS, and EOF packets after column definitions.
constexpr uint32_t kCapabilities = 0x1 | 0x4 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x20000 | 0x40000 | 0x80000;

std::string greeting() {
  return std::string("\x0A") + "5.5.5-10.11.0-MariaDB" + '\0' + little_endian(7, 4) + "abcdefgh" + '\0' +
         little_endian(kCapabilities & 0xFFFF, 2) + "\x2D" + little_endian(2, 2) +
         little_endian(kCapabilities >> 16, 2) + static_cast<char>(21) + std::string(10, '\0') + "ijklmnopqrst" + '\0' +
         "mysql_native_password" + '\0';
}

}  // namespace my

std::string url_of(const char* scheme, const FakeServer& server) {
  return std::string(scheme) + "://mmb:segredo@127.0.0.1:" + server.port() + "/vendas";
}

// True when the text is well-formed UTF-8 without a control character (C0, DEL or C1).
bool printable(const std::string& s) {
  if (!text::is_valid_utf8(s)) return false;
  for (size_t i = 0; i < s.size();) {
    const char32_t c = text::next_code_point(s, i);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  }
  return true;
}

size_t code_points(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

const std::string kBoxPrefix = "Erro ao acessar o banco de dados: ";

struct StartUpCase {
  const char* name;
  const char* scheme;
  FakeServer::Script script;
  std::string shown_start;  // what the box holds of the server's text (or of the client's own)
  bool cut;                 // marked as cut: the text ends with "…"
};

void PrintTo(const StartUpCase& c, std::ostream* out) { *out << c.name; }

class HostileStartUpError : public testing::TestWithParam<StartUpCase> {};

TEST_P(HostileStartUpError, IsShownCutAndPrintable) {
  const StartUpCase& c = GetParam();
  FakeServer server(c.script);
  RecordingMessages messages;
  DatabaseInspector inspector(url_of(c.scheme, server), messages);
  EXPECT_TRUE(inspector.get_table_structure().empty());
  ASSERT_EQ(messages.boxes.size(), 1u);
  const std::string& box = messages.boxes[0].text;
  ASSERT_TRUE(box.starts_with(kBoxPrefix)) << box;
  const std::string said = box.substr(kBoxPrefix.size());
  EXPECT_TRUE(printable(said)) << said;
  EXPECT_NE(said.find(c.shown_start), std::string::npos) << said;
  EXPECT_LE(code_points(said), kMaxMessageChars + 1);
  EXPECT_EQ(said.ends_with("…"), c.cut) << said;
}

// A server's error at start-up, as a hostile server sends it; the box shows it cut and printable. libpq takes
// an ErrorResponse of up to 30,000 bytes and reads any longer one as the pre-3.0 form, a text up to its NUL,
// however long: of a 200 MB ErrorResponse it shows the bytes of the length. Connector/C refuses a first packet
// over 1 MiB and keeps 511 bytes of an error.
INSTANTIATE_TEST_SUITE_P(
    Servers, HostileStartUpError,
    testing::Values(StartUpCase{"postgres_error_response", "postgresql",
                                [](Session& s) {
                                  pg::take_startup(s);
                                  s.send(pg::error_response(hostile_text(29'000)));
                                },
                                "failed: FATAL:  acesso negado \uFFFD[2J\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", true},
                    StartUpCase{"postgres_error_response_of_200_MB", "postgresql",
                                [](Session& s) {
                                  pg::take_startup(s);
                                  const std::string body = std::string("SFATAL") + '\0' + 'M' + hostile_text(1 << 20);
                                  s.send("E" + big_endian((200u << 20) + 4, 4) + body);
                                },
                                "failed: \uFFFD\uFFFD", false},
                    StartUpCase{"postgres_pre_3_0_error_of_4_MB", "postgresql",
                                [](Session& s) {
                                  pg::take_startup(s);
                                  s.send("E" + hostile_text(4 << 20) + '\0');
                                },
                                "failed: acesso negado \uFFFD[2J", true},
                    StartUpCase{"mysql_error_packet", "mysql",
                                [](Session& s) {
                                  uint8_t sequence = 0;
                                  s.send(
                                      my::packet(sequence, "\xFF" + little_endian(1045, 2) + hostile_text(1'000'000)));
                                },
                                "acesso negado \uFFFD[2J\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", true},
                    StartUpCase{
                        "mysql_error_of_200_MB", "mysql",
                        [](Session& s) {
                          // Packets of the greatest length, as a message of 200 MB goes.
                          const std::string payload = "\xFF" + little_endian(1045, 2) + hostile_text(0xFFFFFF - 3);
                          for (uint8_t sequence = 0; sequence < 12;) s.send(my::packet(sequence, payload));
                        },
                        "Lost connection to server at 'handshake: reading initial communication packet'", false}),
    [](const testing::TestParamInfo<StartUpCase>& info) { return std::string(info.param.name); });

// %00 in a part of the address is refused before any connect: the server never sees a name cut at the NUL.
TEST(HostileAddress, ANulByteNeverReachesTheServer) {
  FakeServer server([](Session& s) { pg::log_in(s); });
  for (const std::string& url : {"postgresql://mmb%00root:x@127.0.0.1:" + server.port() + "/vendas",
                                 "mysql://mmb:x@127.0.0.1:" + server.port() + "/vendas%00outra"}) {
    RecordingMessages messages;
    DatabaseInspector inspector(url, messages);
    EXPECT_TRUE(inspector.get_table_structure().empty());
    ASSERT_EQ(messages.boxes.size(), 1u) << url;
    EXPECT_NE(messages.boxes[0].text.find("contém %00, o caractere NUL"), std::string::npos) << messages.boxes[0].text;
  }
  EXPECT_EQ(server.accepted(), 0);
}

}  // namespace
