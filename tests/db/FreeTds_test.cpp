// SQL Server through FreeTDS's ODBC driver, the one a Debian user can install: the address's host and port
// reach the driver, seen by a loopback listener that takes the driver's first packet (TDS pre-login, 0x12)
// and hangs up, so the connect fails with the driver's message.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>

#include "db/DatabaseInspector.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/Socket.h"
#include "tests/support/test_env.h"
#include "tests/support/loopback_port.h"

namespace {

// Listens on a free loopback port; first_byte() waits for one connection, stops listening (the driver would
// otherwise try again and wait for an answer without end) and returns the first byte the connection sends,
// or nothing when no connection or no byte came within the time.
class LoopbackListener {
 public:
  LoopbackListener() : LoopbackListener(listen_on_loopback("LoopbackListener")) {}
  int port() const { return port_; }

  std::optional<unsigned char> first_byte() {
    if (!readable(socket_.fd())) return std::nullopt;
    const Socket peer(::accept(socket_.fd(), nullptr, nullptr));
    socket_.reset();
    unsigned char byte = 0;
    if (peer.fd() < 0 || !readable(peer.fd()) || ::recv(peer.fd(), &byte, 1, 0) != 1) return std::nullopt;
    return byte;
  }

 private:
  explicit LoopbackListener(const ListeningSocket& listening)
      : socket_(listening.fd), port_(std::stoi(listening.port)) {}

  static bool readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 30'000) == 1;
  }

  Socket socket_;
  int port_ = 0;
};

struct FreeTdsCase {
  const char* name;
  const char* text;  // {port} stands for the listener's port
};

void PrintTo(const FreeTdsCase& c, std::ostream* out) { *out << c.name; }

std::string with_port(std::string text, int port) {
  const size_t at = text.find("{port}");
  return text.replace(at, 6, std::to_string(port));
}

class FreeTdsAddress : public testing::TestWithParam<FreeTdsCase> {};

TEST_P(FreeTdsAddress, ReachesTheHostAndPortOfTheText) {
  // The driver is registered as FreeTDS in the test ODBC configuration that scripts/test-servers writes.
  required_env("ODBCSYSINI");
  LoopbackListener listener;
  const std::string text = with_port(GetParam().text, listener.port());
  // The driver waits for the server's answer, so the listener takes the packet beside it.
  auto seen = std::async(std::launch::async, [&listener] { return listener.first_byte(); });
  RecordingMessages messages;
  DatabaseInspector inspector(text, messages);
  EXPECT_TRUE(inspector.get_table_structure().empty());
  const int port = listener.port();
  const std::optional<unsigned char> first = seen.get();
  ASSERT_TRUE(first.has_value()) << "nothing reached 127.0.0.1:" << port;
  EXPECT_EQ(*first, 0x12);
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_TRUE(messages.boxes[0].text.starts_with("Erro ao acessar o banco de dados: ")) << messages.boxes[0].text;
  EXPECT_NE(messages.boxes[0].text.find("FreeTDS"), std::string::npos) << messages.boxes[0].text;
  EXPECT_EQ(messages.boxes[0].text.find("senha"), std::string::npos) << messages.boxes[0].text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FreeTdsAddress,
    testing::Values(FreeTdsCase{"scheme", "mssql+odbc://sa:senha@127.0.0.1:{port}/vendas?driver=FreeTDS"},
                    FreeTdsCase{"tail", "sa:senha@127.0.0.1:{port}/mssql_vendas?driver=FreeTDS"},
                    FreeTdsCase{"host name", "mssql+odbc://sa:senha@localhost:{port}/vendas?driver=FreeTDS"}),
    [](const testing::TestParamInfo<FreeTdsCase>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name;
    });

}  // namespace
