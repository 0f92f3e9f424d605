// What the structure reader shows when the server on the other end is hostile or broken: PostgreSQL and
// MySQL servers of the test's own (FakeServer) that speak just enough of each protocol to send a start-up
// error of control characters and malformed bytes, a huge one, a catalog row of the wrong width or a
// catalog that never ends. Every box is cut, printable and marked as cut; an endless catalog is stopped at
// its limit with a box, and the client leaves the connection.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "common/text.h"
#include "db/DatabaseInspector.h"
#include "db/access/CatalogBuilder.h"
#include "db/client_text.h"
#include "tests/support/FakeServer.h"
#include "tests/support/mysql_wire.h"
#include "tests/support/RecordingMessages.h"

namespace {

using Session = FakeServer::Session;

std::string big_endian(uint32_t value, int bytes) {
  std::string out;
  for (int k = bytes - 1; k >= 0; --k) out.push_back(static_cast<char>((value >> (8 * k)) & 0xFF));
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

// Values of a catalog row as a server sends them; nothing for a null.
using WireRow = std::vector<std::optional<std::string>>;
// The catalog a fake server sends: the width its header announces, and its rows, one by one, until nothing.
struct Catalog {
  int width;
  std::function<std::optional<WireRow>(uint64_t)> row;
};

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

// The type of the client's next message; its body is read and dropped.
char take_message(Session& session) {
  const char type = session.read(1)[0];
  session.read(read_big_endian(session.read(4)) - 4);
  return type;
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

std::string row_description(int width) {
  std::string body = big_endian(static_cast<uint32_t>(width), 2);
  for (int c = 0; c < width; ++c)
    body += "c" + std::to_string(c) + '\0' + big_endian(0, 4) + big_endian(0, 2) + big_endian(25, 4) +
            big_endian(0xFFFF, 2) + big_endian(0xFFFFFFFF, 4) + big_endian(0, 2);
  return message('T', body);
}

std::string data_row(const WireRow& row) {
  std::string body = big_endian(static_cast<uint32_t>(row.size()), 2);
  for (const auto& value : row)
    body += value ? big_endian(static_cast<uint32_t>(value->size()), 4) + *value : big_endian(0xFFFFFFFF, 4);
  return message('D', body);
}

// Logs the client in and answers its first query with `catalog`, ends the answer as a server does, and
// reads on until the client leaves.
void serve_catalog(Session& session, const Catalog& catalog) {
  log_in(session);
  take_message(session);
  session.send(row_description(catalog.width));
  uint64_t n = 0;
  for (; const std::optional<WireRow> row = catalog.row(n); ++n) session.send(data_row(*row));
  session.send(message('C', "SELECT " + std::to_string(n) + '\0') + message('Z', "I"));
  for (;;) take_message(session);
}

}  // namespace pg

namespace my {

// The protocol's packets (tests/support/mysql_wire.h), and the catalog's rows.
using namespace ::my;

// A row of the binary protocol: a header, the null bitmap (offset 2), each value length-encoded.
std::string binary_row(const WireRow& row) {
  std::string bitmap((row.size() + 7 + 2) / 8, '\0'), values;
  for (size_t c = 0; c < row.size(); ++c) {
    if (!row[c])
      bitmap[(c + 2) / 8] = static_cast<char>(bitmap[(c + 2) / 8] | (1 << ((c + 2) % 8)));
    else
      values += length_encoded(*row[c]);
  }
  return '\0' + bitmap + values;
}

// Logs the client in, answers its queries with OK and its one prepared statement with `catalog`, until the
// client leaves.
void serve_catalog(Session& session, const Catalog& catalog) {
  log_in(session);
  for (;;) {
    const std::string command = take_packet(session);
    uint8_t sequence = 1;
    switch (command.empty() ? 0 : command[0]) {
      case 0x01:  // COM_QUIT: the client closes next
        break;
      case 0x16:  // COM_STMT_PREPARE: statement 1, no parameters
        session.send(packet(sequence, std::string("\x00", 1) + little_endian(1, 4) + little_endian(catalog.width, 2) +
                                          little_endian(0, 2) + '\0' + little_endian(0, 2)) +
                     columns(sequence, catalog.width));
        break;
      case 0x17: {  // COM_STMT_EXECUTE
        session.send(packet(sequence, std::string(1, static_cast<char>(catalog.width))) +
                     columns(sequence, catalog.width));
        uint64_t n = 0;
        for (; const std::optional<WireRow> row = catalog.row(n); ++n) session.send(packet(sequence, binary_row(*row)));
        session.send(packet(sequence, eof()));
        break;
      }
      case 0x19:  // COM_STMT_CLOSE: no answer
        break;
      default:
        session.send(packet(sequence, ok()));
    }
  }
}

}  // namespace my

// MySQL texts ask for no TLS: a client that wants it wraps an error sent before any handshake in a text of
// its own ("Received error packet before completion of TLS handshake...").
std::string url_of(const char* scheme, const FakeServer& server) {
  const std::string text = std::string(scheme) + "://mmb:segredo@127.0.0.1:" + server.port() + "/vendas";
  return std::string(scheme) == "mysql" ? text + "?ssl-mode=DISABLED" : text;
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

struct CatalogCase {
  const char* name;
  const char* scheme;
  Catalog catalog;
  std::string shown;
};

void PrintTo(const CatalogCase& c, std::ostream* out) { *out << c.name; }

class HostileCatalog : public testing::TestWithParam<CatalogCase> {};

// The client leaves the connection as soon as it refuses the answer: an endless catalog is not read on.
TEST_P(HostileCatalog, IsRefusedWithABoxAndTheReadStops) {
  const CatalogCase& c = GetParam();
  const bool postgres = std::string_view(c.scheme) == "postgresql";
  FakeServer server([&](Session& s) {
    if (postgres)
      pg::serve_catalog(s, c.catalog);
    else
      my::serve_catalog(s, c.catalog);
  });
  RecordingMessages messages;
  DatabaseInspector inspector(url_of(c.scheme, server), messages);
  EXPECT_TRUE(inspector.get_table_structure().empty());
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].text, kBoxPrefix + c.shown);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.left_by_client() == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(server.left_by_client(), 1);
  // At most the limit and what the sockets' buffers held when the client stopped reading.
  EXPECT_LT(server.bytes_sent(), CatalogLimits{}.bytes + (uint64_t{32} << 20));
}

// Each row a new column of one table, named by 16 KiB of text: the bytes' limit comes first.
const Catalog kEndless{3, [](uint64_t n) -> std::optional<WireRow> {
                         return WireRow{"t", std::to_string(n) + std::string(16 << 10, 'c'), "text"};
                       }};
const Catalog kOneColumnRows{1, [](uint64_t n) -> std::optional<WireRow> {
                               if (n == 2) return std::nullopt;
                               return WireRow{"t"};
                             }};
const std::string kPastTheLimit =
    "a resposta do servidor passou do limite do catálogo (mais de 256 MiB de nomes e tipos); a leitura foi "
    "interrompida";
const std::string kMalformed =
    "a resposta do servidor está malformada: uma linha do catálogo veio com 1 coluna em vez de 3";

INSTANTIATE_TEST_SUITE_P(Servers, HostileCatalog,
                         testing::Values(CatalogCase{"postgres_endless", "postgresql", kEndless, kPastTheLimit},
                                         CatalogCase{"mysql_endless", "mysql", kEndless, kPastTheLimit},
                                         CatalogCase{"postgres_one_column", "postgresql", kOneColumnRows, kMalformed},
                                         CatalogCase{"mysql_one_column", "mysql", kOneColumnRows, kMalformed}),
                         [](const testing::TestParamInfo<CatalogCase>& info) { return std::string(info.param.name); });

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
