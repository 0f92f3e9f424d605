// A server's host name that cannot be looked up ends the connect within the connect's limit, with a failure
// that names the name, and the waits keep telling the Progress: on the MySQL client, whose Connector/C would
// retry the lookup for 30 s, on the PostgreSQL client and in the detection's probes of a text without a
// scheme. Each case runs in a child process in a network namespace of its own (the tests run as root): there
// no name server can be reached, or one takes the queries on loopback and never answers.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "db/DatabaseInspector.h"
#include "db/access/open_database.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr seconds kLimit{2};
// How long after the limit the failure may come: the last wait slice, a loaded machine.
constexpr double kLatenessSeconds = 1.5;
// The longest time the waits may leave the Progress untold: the window paints and reads Cancel then.
constexpr double kLongestGapSeconds = 1.0;

// Remembers the longest time between two calls it gets, as the window would feel it.
class GapProgress : public Progress {
 public:
  void begin_phase(std::string_view, ProgressUnit, uint64_t) override { note(); }
  void advance(uint64_t, uint64_t) override { note(); }
  void wait_slice() override { note(); }
  bool cancelled() const override { return false; }
  void note() {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  }
  Clock::time_point last = Clock::now();
  Clock::duration longest{};
};

enum class NameServer {
  kUnreachable,  // none on the namespace's network (its loopback is down): every query fails at once
  kSilent,       // 127.0.0.1:53 takes the queries and never answers
};

// What the child saw.
struct Outcome {
  double seconds = 0;
  double longest_gap = 0;
  std::string failure;
  size_t files_made = 0;  // in the child's working folder
};

void or_die(bool ok, const char* what) {
  if (ok) return;
  std::perror(what);
  _exit(3);
}

void bring_loopback_up() {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  or_die(ioctl(fd, SIOCGIFFLAGS, &request) == 0, "SIOCGIFFLAGS");
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  or_die(ioctl(fd, SIOCSIFFLAGS, &request) == 0, "SIOCSIFFLAGS");
  close(fd);
}

// In the child: /etc/resolv.conf names 127.0.0.1, where a socket takes the queries and never answers. The
// socket stays open until the child ends.
void make_silent_name_server(const std::filesystem::path& resolv_conf) {
  or_die(mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "mount private");
  or_die(mount(resolv_conf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) == 0, "mount resolv.conf");
  bring_loopback_up();
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  or_die(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0, "bind 127.0.0.1:53");
}

// Runs `action` (which returns the failure it met) in a child process in a new network namespace with
// `server`, working in `folder`, and returns what the child saw.
Outcome in_namespace(NameServer server, const TempDir& folder, const std::function<std::string(Progress&)>& action) {
  const std::filesystem::path resolv_conf = folder / "resolv.conf";
  std::ofstream(resolv_conf) << "nameserver 127.0.0.1\n";
  const std::filesystem::path work = folder / "work";
  std::filesystem::create_directory(work);
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork");
  if (child == 0) {
    close(pipe_ends[0]);
    or_die(unshare(CLONE_NEWNET | (server == NameServer::kSilent ? CLONE_NEWNS : 0)) == 0, "unshare");
    if (server == NameServer::kSilent) make_silent_name_server(resolv_conf);
    or_die(chdir(work.c_str()) == 0, "chdir");
    GapProgress progress;
    const Clock::time_point start = Clock::now();
    std::string failure = action(progress);
    progress.note();
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    const auto made = std::distance(std::filesystem::directory_iterator(work), std::filesystem::directory_iterator());
    std::ostringstream report;
    report << took << '\n'
           << std::chrono::duration<double>(progress.longest).count() << '\n'
           << made << '\n'
           << failure;
    const std::string bytes = report.str();
    or_die(write(pipe_ends[1], bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
    _exit(0);
  }
  close(pipe_ends[1]);
  std::string bytes;
  const Clock::time_point give_up = Clock::now() + seconds(90);
  for (char buffer[4096];;) {
    pollfd entry{pipe_ends[0], POLLIN, 0};
    if (poll(&entry, 1, 1000) == 0) {
      if (Clock::now() < give_up) continue;
      kill(child, SIGKILL);
      break;
    }
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got <= 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the child in the namespace did not end well (status " + std::to_string(status) + ")");
  Outcome outcome;
  std::istringstream report(bytes);
  report >> outcome.seconds >> outcome.longest_gap >> outcome.files_made;
  report.get();
  std::getline(report, outcome.failure, '\0');
  return outcome;
}

// open_database's failure, or "" when it connected.
std::string connect_failure(DatabaseKind kind, const std::string& text, Progress& progress) {
  try {
    open_database(kind, text, progress, kLimit);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The inspector's one box (the detection's probes, then the reading), or "" when it showed none.
std::string inspector_box(const std::string& text, Progress& progress) {
  RecordingMessages messages;
  DatabaseInspector inspector(text, messages, progress, kLimit);
  inspector.get_table_structure();
  return messages.boxes.size() == 1 ? messages.boxes[0].text : "";
}

constexpr const char* kUnreachableText =
    "o nome servidor.invalido não pôde ser consultado: nenhum servidor de nomes respondeu (Could not contact DNS "
    "servers)";
constexpr const char* kSilentText =
    "o nome servidor.invalido não pôde ser consultado em 2 s: nenhum servidor de nomes respondeu";

struct LookupCase {
  const char* name;
  NameServer server;
  bool through_inspector;  // else open_database
  DatabaseKind kind;       // for open_database
  const char* text;
  std::string failure;  // a part of it
  bool waits_the_limit;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

const LookupCase kCases[] = {
    {"MysqlWithoutNameServer", NameServer::kUnreachable, false, DatabaseKind::kMysql, "mysql://u:p@servidor.invalido/x",
     kUnreachableText, false},
    {"MysqlWithSilentNameServer", NameServer::kSilent, false, DatabaseKind::kMysql, "mysql://u:p@servidor.invalido/x",
     kSilentText, true},
    {"PostgresWithoutNameServer", NameServer::kUnreachable, false, DatabaseKind::kPostgres,
     "postgresql://u@servidor.invalido/x", kUnreachableText, false},
    {"PostgresWithSilentNameServer", NameServer::kSilent, false, DatabaseKind::kPostgres,
     "postgresql://u@servidor.invalido/x", kSilentText, true},
    {"ProbesOfUserPasswordAtHost", NameServer::kUnreachable, true, DatabaseKind::kSqlite, "u:p@servidor.invalido/x",
     std::string("Erro ao acessar o banco de dados: ") + kUnreachableText, false},
    {"ProbesOfUserAtHost", NameServer::kUnreachable, true, DatabaseKind::kSqlite, "admin@servidor.invalido",
     std::string("Erro ao acessar o banco de dados: ") + kUnreachableText, false},
    // The PostgreSQL probe meets the limit; the MySQL probe is then not made.
    {"ProbesWithSilentNameServer", NameServer::kSilent, true, DatabaseKind::kSqlite, "u:p@servidor.invalido/x",
     std::string("Erro ao acessar o banco de dados: ") + kSilentText, true},
};

class NameLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(NameLookup, FailsWithinTheLimitNamingTheName) {
  const LookupCase& c = GetParam();
  TempDir folder;
  const Outcome seen = in_namespace(c.server, folder, [&](Progress& progress) {
    return c.through_inspector ? inspector_box(c.text, progress) : connect_failure(c.kind, c.text, progress);
  });
  EXPECT_THAT(seen.failure, testing::HasSubstr(c.failure));
  EXPECT_LT(seen.seconds, kLimit.count() + kLatenessSeconds);
  if (c.waits_the_limit) {
    EXPECT_GE(seen.seconds, kLimit.count() - 0.05);
  }
  EXPECT_LT(seen.longest_gap, kLongestGapSeconds) << "the Progress went untold that long";
  EXPECT_EQ(seen.files_made, 0u);
}

INSTANTIATE_TEST_SUITE_P(Names, NameLookup, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
