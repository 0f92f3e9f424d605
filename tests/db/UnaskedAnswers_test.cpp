// A MariaDB import against servers of the test's own (FakeServer) that answer an execute with something it
// did not ask for, or with half an answer: a result set to an INSERT, a second packet for one execute, a
// sequence number out of order, an error after an OK, an endless stream of OKs, an OK after the last row's,
// the first bytes of an OK and then nothing. An unasked answer fails the import with its own box (never a
// row's failure, never the summary) and COMMIT is never sent; half an answer is a wait that Cancel ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "common/Rows.h"
#include "db/access/open_database.h"
#include "db/row_import.h"
#include "tests/support/FakeServer.h"
#include "tests/support/PressingProgress.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/mysql_wire.h"
#include "tests/support/NumberRows.h"

namespace {

using Clock = std::chrono::steady_clock;
using Session = FakeServer::Session;

// Sends the server's answer to the `n`-th execute (from 0), its sequence numbers starting at 1.
using ExecuteAnswer = std::function<void(Session& session, uint64_t n)>;

std::string ok_of_one_row(uint8_t sequence = 1) { return my::packet(sequence, my::ok(1)); }

std::string deadlock(uint8_t sequence = 1) {
  return my::packet(sequence, my::error(1213, "40001",
                                        "Deadlock found when trying to get lock; try restarting "
                                        "transaction"));
}

// A result set of one text column and one row holding "1", numbered from `sequence`. Each packet is added in
// its own statement: the operands of one + are evaluated in no set order.
std::string one_row_result(uint8_t sequence = 1) {
  std::string out = my::packet(sequence, "\x01");
  out += my::columns(sequence, 1);
  out += my::packet(sequence, my::length_encoded("1"));
  out += my::packet(sequence, my::eof());
  return out;
}

// Logs the client in and serves an import: its queries get an OK (SELECT 1 its row), its one prepared INSERT
// takes as many parameters as it has markers, and each execute gets what `answer` says. Counts the COMMITs.
void serve_import(Session& session, const ExecuteAnswer& answer, std::atomic<int>& commits) {
  my::log_in(session);
  for (uint64_t executes = 0;;) {
    const std::string command = my::take_packet(session);
    uint8_t sequence = 1;
    switch (command.empty() ? 0 : static_cast<uint8_t>(command[0])) {
      case 0x03: {  // COM_QUERY
        const std::string text = command.substr(1);
        if (text == "COMMIT") ++commits;
        session.send(text == "SELECT 1" ? one_row_result() : my::packet(sequence, my::ok()));
        break;
      }
      case 0x16: {  // COM_STMT_PREPARE: statement 1, no columns, a definition per parameter
        const int parameters = static_cast<int>(std::count(command.begin(), command.end(), '?'));
        std::string answer = my::packet(sequence, std::string("\x00", 1) + little_endian(1, 4) + little_endian(0, 2) +
                                                      little_endian(parameters, 2) + '\0' + little_endian(0, 2));
        answer += my::columns(sequence, parameters);
        session.send(answer);
        break;
      }
      case 0x17:  // COM_STMT_EXECUTE
        answer(session, executes++);
        break;
      case 0x01:  // COM_QUIT
      case 0x19:  // COM_STMT_CLOSE: no answer
        break;
      default:
        session.send(my::packet(sequence, my::ok()));
    }
  }
}


struct UnaskedCase {
  const char* name;
  size_t rows;
  ExecuteAnswer answer;
};

void PrintTo(const UnaskedCase& c, std::ostream* out) { *out << c.name; }

class UnaskedAnswers : public testing::TestWithParam<UnaskedCase> {};

TEST_P(UnaskedAnswers, FailsTheImportWithItsOwnBoxAndNoCommit) {
  const UnaskedCase& c = GetParam();
  std::atomic<int> commits{0};
  FakeServer server([&](Session& s) { serve_import(s, c.answer, commits); });
  const Rows rows = numbered_rows(c.rows);
  RecordingMessages messages;
  {
    std::unique_ptr<Connection> connection =
        open_database(DatabaseKind::kMysql, "mysql://mmb:segredo@127.0.0.1:" + server.port() + "/vendas");
    EXPECT_FALSE(import_rows(*connection, {DatabaseKind::kMysql, "t", {{"a", 0}}, &rows, true}, messages));
  }
  EXPECT_EQ(messages.boxes,
            (std::vector<RecordedBox>{
                {"Erro", "Erro ao importar dados: o servidor mandou uma resposta que não foi pedida"}}));
  EXPECT_EQ(commits, 0);
  // The client left the connection at once: nothing more of it was read.
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (server.left_by_client() == 0 && Clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(server.left_by_client(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, UnaskedAnswers,
    testing::Values(
        UnaskedCase{"AResultSetToAnInsert", 20,
                    [](Session& s, uint64_t n) { s.send(n == 5 ? one_row_result() : ok_of_one_row()); }},
        UnaskedCase{
            "ASecondPacketForOneExecute", 20,
            [](Session& s, uint64_t n) { s.send(n == 5 ? ok_of_one_row(1) + ok_of_one_row(2) : ok_of_one_row()); }},
        UnaskedCase{"ASequenceNumberOutOfOrder", 20,
                    [](Session& s, uint64_t n) { s.send(ok_of_one_row(n == 5 ? 2 : 1)); }},
        // Once taken for row 702's answer: 1,499 rows imported and "Linha 702: Deadlock" in the summary.
        UnaskedCase{"AnErrorAfterAnOk", 1500,
                    [](Session& s, uint64_t n) { s.send(n == 700 ? ok_of_one_row() + deadlock() : ok_of_one_row()); }},
        UnaskedCase{"AnErrorAfterTheLastOk", 3,
                    [](Session& s, uint64_t n) { s.send(n == 2 ? ok_of_one_row() + deadlock() : ok_of_one_row()); }},
        // Once taken for COMMIT's answer: the import reported committed, the COMMIT's own answer unread.
        UnaskedCase{
            "AnOkAfterTheLastRowsOk", 3,
            [](Session& s, uint64_t n) { s.send(n == 2 ? ok_of_one_row() + ok_of_one_row() : ok_of_one_row()); }},
        // The same OK 100 ms later, once the client has read the last row's answer and found nothing more.
        UnaskedCase{"AnOkLateAfterTheLastRowsOk", 3,
                    [](Session& s, uint64_t n) {
                      s.send(ok_of_one_row());
                      if (n < 2) return;
                      std::this_thread::sleep_for(std::chrono::milliseconds(100));
                      s.send(ok_of_one_row());
                    }},
        // Sends until the client leaves, which ends the script.
        UnaskedCase{"AnEndlessStreamOfOks", 1500,
                    [](Session& s, uint64_t) {
                      for (;;) s.send(ok_of_one_row());
                    }}),
    [](const testing::TestParamInfo<UnaskedCase>& info) { return std::string(info.param.name); });

// The server answers 200 rows and sends the first 6 bytes of the next row's OK, then nothing, the connection
// left open: the client's read-ahead holds that start, the import waits for the rest in slices, and Cancel
// ends it within 2 s with the cancelled import's box.
TEST(HalfAnAnswer, IsAWaitThatCancelEnds) {
  std::atomic<int> commits{0};
  FakeServer server([&](Session& s) {
    // Nothing more for the executes after it.
    serve_import(
        s,
        [](Session& session, uint64_t n) {
          if (n < 200) session.send(ok_of_one_row());
          if (n == 200) session.send(ok_of_one_row().substr(0, 6));
        },
        commits);
  });
  const Rows rows = numbered_rows(1500);
  RecordingMessages messages;
  PressingProgress progress;
  progress.armed = Clock::now();
  {
    std::unique_ptr<Connection> connection =
        open_database(DatabaseKind::kMysql, "mysql://mmb:segredo@127.0.0.1:" + server.port() + "/vendas", progress);
    EXPECT_FALSE(import_rows(*connection, {DatabaseKind::kMysql, "t", {{"a", 0}}, &rows, true}, messages, progress));
  }
  ASSERT_TRUE(progress.cancelled()) << (messages.boxes.empty() ? "" : messages.boxes[0].text);
  const auto latency = Clock::now() - progress.pressed;
  EXPECT_LT(latency, std::chrono::seconds(2))
      << std::chrono::duration_cast<std::chrono::milliseconds>(latency).count() << " ms";
  EXPECT_EQ(messages.boxes, (std::vector<RecordedBox>{{"Resultado da Importação", kCancelledImportText}}));
  EXPECT_EQ(commits, 0);
}

// Answers that arrive in pieces, a few bytes at a time with pauses between (in a header, after it, in an error),
// are waited for until whole and then read as asked: the import ends with its summary and commits.
TEST(AnswersInPieces, AreReadOnceWholeAndTheImportCommits) {
  std::atomic<int> commits{0};
  const auto in_pieces = [](Session& session, const std::string& answer) {
    for (size_t at = 0; at < answer.size(); at += 3) {
      session.send(answer.substr(at, 3));
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  };
  FakeServer server([&](Session& s) {
    serve_import(
        s,
        [&](Session& session, uint64_t n) {
          if (n == 100 || n == 300)
            in_pieces(session, ok_of_one_row());
          else if (n == 200)
            in_pieces(session, deadlock());
          else
            session.send(ok_of_one_row());
        },
        commits);
  });
  const Rows rows = numbered_rows(400);
  RecordingMessages messages;
  {
    std::unique_ptr<Connection> connection =
        open_database(DatabaseKind::kMysql, "mysql://mmb:segredo@127.0.0.1:" + server.port() + "/vendas");
    EXPECT_TRUE(import_rows(*connection, {DatabaseKind::kMysql, "t", {{"a", 0}}, &rows, true}, messages));
  }
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].text,
            "Importação concluída para MySQL!\n\nLinhas importadas com sucesso: 399\nLinhas com erro: 1\nLinha 202: "
            "Deadlock found when trying to get lock; try restarting transaction");
  EXPECT_EQ(commits, 1);
}

}  // namespace
