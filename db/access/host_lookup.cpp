#include "db/access/host_lookup.h"

#include <ares.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <type_traits>

#include "db/access/socket_calls.h"

namespace {

// c-ares' own state for the time of one lookup (it needs the call on some systems, and counts the calls).
class AresLibrary {
 public:
  AresLibrary() : status_(ares_library_init(ARES_LIB_INIT_ALL)) {}
  ~AresLibrary() {
    if (status_ == ARES_SUCCESS) ares_library_cleanup();
  }
  AresLibrary(const AresLibrary&) = delete;
  AresLibrary& operator=(const AresLibrary&) = delete;
  int status() const { return status_; }

 private:
  int status_;
};

struct ChannelCloser {
  void operator()(ares_channel channel) const noexcept { ares_destroy(channel); }
};
using Channel = std::unique_ptr<std::remove_pointer_t<ares_channel>, ChannelCloser>;

// What the lookup's callback learned. Outlives the channel, whose destruction calls the callback of a
// lookup still open.
struct Answer {
  bool done = false;
  int status = ARES_SUCCESS;
};

void on_answer(void* arg, int status, int /*timeouts*/, ares_addrinfo* result) {
  auto* answer = static_cast<Answer*>(arg);
  answer->done = true;
  answer->status = status;
  if (result) ares_freeaddrinfo(result);
}

// The name servers or /etc/hosts gave an answer, addresses or none; any other status means that none could
// be asked (refused, silent, failing), which Connector/C's getaddrinfo meets as EAI_AGAIN and retries.
bool answered(int status) {
  return status == ARES_SUCCESS || status == ARES_ENOTFOUND || status == ARES_ENODATA || status == ARES_EBADNAME ||
         status == ARES_ENONAME;
}

std::string unresolved_text(std::string_view host) {
  return "o nome " + std::string(host) + " não pôde ser consultado";
}

// One slice of the wait: poll c-ares' sockets for at most kProgressWaitSlice (less when one of its own time-outs
// comes sooner), then let it read, write or give up on what it must.
void wait_one_slice(ares_channel channel) {
  ares_socket_t sockets[ARES_GETSOCK_MAXNUM];
  const int bits = ares_getsock(channel, sockets, ARES_GETSOCK_MAXNUM);
  SocketPollEntry entries[ARES_GETSOCK_MAXNUM];
  size_t count = 0;
  for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
    const short events = static_cast<short>((ARES_GETSOCK_READABLE(bits, i) ? POLLIN : 0) |
                                            (ARES_GETSOCK_WRITABLE(bits, i) ? POLLOUT : 0));
    if (events != 0) entries[count++] = SocketPollEntry{static_cast<NativeSocket>(sockets[i]), events, 0};
  }
  timeval longest{0, static_cast<decltype(timeval::tv_usec)>(std::chrono::microseconds(kProgressWaitSlice).count())};
  timeval chosen{};
  const timeval* wait = ares_timeout(channel, &longest, &chosen);
  const int milliseconds = static_cast<int>(wait->tv_sec * 1000 + (wait->tv_usec + 999) / 1000);
  const int ready = poll_sockets(entries, count, std::max(milliseconds, 1));
  bool processed = false;
  for (size_t i = 0; ready > 0 && i < count; ++i) {
    const short got = entries[i].revents;
    if (got == 0) continue;
    // An error or hang-up is handed over as readiness to read: c-ares meets it there.
    const auto socket = static_cast<ares_socket_t>(entries[i].socket);
    const bool readable = (got & (POLLIN | POLLERR | POLLHUP)) != 0;
    ares_process_fd(channel, readable ? socket : ARES_SOCKET_BAD, (got & POLLOUT) != 0 ? socket : ARES_SOCKET_BAD);
    processed = true;
  }
  // Its time-outs, and the next try of a name server, are handled by a call with no socket.
  if (!processed) ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
}

}  // namespace

bool host_needs_lookup(std::string_view host) {
  // A folder or an abstract name is libpq's Unix socket.
  if (host.empty() || host == "localhost" || host.front() == '/' || host.front() == '@') return false;
  const std::string name(host);
  // c-ares' own inet_pton, the same on every system; room for an IPv6 address.
  unsigned char address[16];
  return ares_inet_pton(AF_INET, name.c_str(), address) != 1 && ares_inet_pton(AF_INET6, name.c_str(), address) != 1;
}

void look_up_host(std::string_view host, Progress& progress, const ConnectDeadline& deadline) {
  if (!host_needs_lookup(host)) return;
  const AresLibrary library;
  if (library.status() != ARES_SUCCESS)
    throw HostUnresolved(unresolved_text(host) + ": " + ares_strerror(library.status()));
  Answer answer;
  ares_channel opened = nullptr;
  const int init = ares_init(&opened);
  const Channel channel(opened);
  if (init != ARES_SUCCESS) throw HostUnresolved(unresolved_text(host) + ": " + ares_strerror(init));
  ares_addrinfo_hints hints{};
  hints.ai_flags = ARES_AI_NOSORT;
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  const std::string name(host);
  ares_getaddrinfo(channel.get(), name.c_str(), nullptr, &hints, on_answer, &answer);
  while (!answer.done) {
    if (deadline.passed())
      throw HostUnresolved(unresolved_text(host) + " em " + std::to_string(deadline.limit().count()) +
                           " s: nenhum servidor de nomes respondeu");
    wait_one_slice(channel.get());
    if (!answer.done) progress.wait_slice();
  }
  if (!answered(answer.status))
    throw HostUnresolved(unresolved_text(host) + ": nenhum servidor de nomes respondeu (" +
                         ares_strerror(answer.status) + ")");
}
