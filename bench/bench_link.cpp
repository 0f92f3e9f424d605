// The link of the benchmark across a network, in two roles:
//   bench_link relay NETNS_PATH ONE_WAY_MICROSECONDS TARGET_PORT...
//     forwards 127.0.0.1 here to 127.0.0.1:TARGET_PORT inside the network namespace at NETNS_PATH, each
//     direction held ONE_WAY_MICROSECONDS (TARGET_PORT 0: an echo inside the namespace); prints the ports
//     it listens on, one a line in the order of the targets, then relays until SIGTERM.
//   bench_link ping PORT INTERVAL_MS
//     sends one byte through the echo at 127.0.0.1:PORT every INTERVAL_MS and times its return until
//     SIGTERM, then prints: <median ms> <lowest ms> <highest ms> <round trips>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/DelayedRelay.h"

namespace {

using Clock = std::chrono::steady_clock;
volatile sig_atomic_t stop_requested = 0;
constexpr auto kEchoTimeout = std::chrono::seconds(10);

// SIGTERM sets stop_requested; it is blocked except inside the waits, whose mask this returns.
sigset_t stop_on_sigterm() {
  struct sigaction action {};
  action.sa_handler = [](int) { stop_requested = 1; };
  sigaction(SIGTERM, &action, nullptr);
  sigset_t blocked, waiting;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigprocmask(SIG_BLOCK, &blocked, &waiting);
  sigdelset(&waiting, SIGTERM);
  return waiting;
}

timespec as_timespec(std::chrono::nanoseconds d) {
  return {static_cast<time_t>(d.count() / 1000000000), static_cast<long>(d.count() % 1000000000)};
}

int relay(const std::string& netns_path, long one_way_us, const std::vector<int>& targets) {
  const sigset_t waiting = stop_on_sigterm();
  // Wake-ups within a microsecond of the due time, not the default 50 us of slack.
  prctl(PR_SET_TIMERSLACK, 1000UL);
  DelayedRelay relay(netns_path, std::chrono::microseconds(one_way_us), targets);
  for (const std::string& port : relay.ports()) std::printf("%s\n", port.c_str());
  std::fflush(stdout);
  relay.run(stop_requested, waiting);
  return 0;
}

void connect_echo(const Socket& s, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s.fd() < 0 || connect(s.fd(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
    throw std::runtime_error("bench_link ping: no echo at port " + std::to_string(port));
  const int on = 1;
  setsockopt(s.fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

// Waits for `fd` to be readable until `deadline` or a stop; true when readable.
bool wait_readable(int fd, Clock::time_point deadline, const sigset_t& waiting) {
  while (!stop_requested) {
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    pollfd p{fd, POLLIN, 0};
    const timespec wait = as_timespec(left);
    if (ppoll(&p, 1, &wait, &waiting) > 0) return true;
  }
  return false;
}

// One byte there and back; its time in milliseconds, or a negative value when it did not come back.
double one_round_trip(int fd, const sigset_t& waiting) {
  const char byte = 'x';
  const auto sent = Clock::now();
  if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) throw std::runtime_error("bench_link ping: the echo closed");
  if (!wait_readable(fd, sent + kEchoTimeout, waiting)) return -1;
  char back;
  if (::recv(fd, &back, 1, 0) != 1) throw std::runtime_error("bench_link ping: the echo closed");
  return std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
}

int ping(int port, int interval_ms) {
  const sigset_t waiting = stop_on_sigterm();
  const Socket echo(socket(AF_INET, SOCK_STREAM, 0));
  connect_echo(echo, port);
  std::vector<double> times;
  while (!stop_requested) {
    const double ms = one_round_trip(echo.fd(), waiting);
    if (ms >= 0) times.push_back(ms);
    const timespec pause = as_timespec(std::chrono::milliseconds(interval_ms));
    ppoll(nullptr, 0, &pause, &waiting);
  }
  if (times.empty()) {
    std::printf("0 0 0 0\n");
    return 1;
  }
  std::sort(times.begin(), times.end());
  const size_t n = times.size();
  const double median = n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
  std::printf("%.3f %.3f %.3f %zu\n", median, times.front(), times.back(), n);
  return 0;
}

int usage(const char* program) {
  std::fprintf(stderr, "uso: %s relay NETNS MICROSSEGUNDOS PORTA...\n     %s ping PORTA INTERVALO_MS\n", program,
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string role = argc > 1 ? argv[1] : "";
    if (role == "relay" && argc >= 5) {
      std::vector<int> targets;
      for (int i = 4; i < argc; ++i) targets.push_back(std::stoi(argv[i]));
      return relay(argv[2], std::stol(argv[3]), targets);
    }
    if (role == "ping" && argc == 4) return ping(std::stoi(argv[2]), std::stoi(argv[3]));
    return usage(argv[0]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
