#include "tests/support/CuttingProxy.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tests/support/Socket.h"
#include "tests/support/loopback_port.h"
#include "tests/support/socket_api.h"

namespace {

constexpr int kPollMillis = 50;
constexpr size_t kChunk = 64 * 1024;
// Bytes waiting for one side before the relay stops reading from the other.
constexpr size_t kMaxPending = 4 * 1024 * 1024;

int connect_to(const std::string& host, const std::string& port) {
  const int fd = static_cast<int>(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(std::stoi(port)));
  inet_pton(AF_INET, host.c_str(), &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close_socket(fd);
    return -1;
  }
  return fd;
}

// One relayed connection: what each side has sent and the other has not taken yet.
struct Pair {
  Pair(int client_fd, int server_fd) : client(client_fd), server(server_fd) {}
  Socket client, server;
  std::string to_server, to_client;
  std::string seen_tail;   // the client's last bytes, so a sequence split across reads is still found
  bool triggered = false;  // the client sent the sequence, which went on to the server
  size_t passed = 0;       // bytes of the server passed on since then
  bool open() const { return client.fd() >= 0 && server.fd() >= 0; }
  void close() {
    client.reset();
    server.reset();
  }
};

// Reads what is there; false when the peer closed or failed.
bool read_into(int fd, std::string& out) {
  char buffer[kChunk];
  const long n = receive_bytes(fd, buffer, sizeof(buffer));
  if (n > 0) {
    out.append(buffer, static_cast<size_t>(n));
    return true;
  }
  return n < 0 && socket_call_would_block();
}

bool write_from(int fd, std::string& pending) {
  const long n = send_bytes(fd, pending.data(), pending.size());
  if (n >= 0) {
    pending.erase(0, static_cast<size_t>(n));
    return true;
  }
  return socket_call_would_block();
}

}  // namespace

CuttingProxy::CuttingProxy(const std::string& server_host, const std::string& server_port, std::string trigger, Cut cut,
                           size_t pass_bytes)
    : server_host_(server_host),
      server_port_(server_port),
      trigger_(std::move(trigger)),
      how_(cut),
      pass_bytes_(pass_bytes),
      listening_("CuttingProxy", [this](int listener, const std::atomic<bool>& stop) { relay(listener, stop); }) {}

void CuttingProxy::relay(int listener, const std::atomic<bool>& stop) {
  std::vector<std::unique_ptr<Pair>> pairs;
  while (!stop) {
    std::vector<pollfd> fds{poll_entry(listener, POLLIN)};
    for (const auto& p : pairs) {
      const auto events = [](const std::string& to_read_into, const std::string& to_write) {
        return static_cast<short>((to_read_into.size() < kMaxPending ? POLLIN : 0) | (to_write.empty() ? 0 : POLLOUT));
      };
      fds.push_back(poll_entry(p->client.fd(), events(p->to_server, p->to_client)));
      fds.push_back(poll_entry(p->server.fd(), events(p->to_client, p->to_server)));
    }
    if (poll_sockets(fds.data(), fds.size(), kPollMillis) <= 0) continue;

    if (fds[0].revents & POLLIN) {
      const int client = static_cast<int>(accept(listener, nullptr, nullptr));
      if (client >= 0) {
        const int server = connect_to(server_host_, server_port_);
        if (server < 0) {
          close_socket(client);
        } else {
          make_non_blocking(client);
          make_non_blocking(server);
          pairs.push_back(std::make_unique<Pair>(client, server));
          ++accepted_;
        }
      }
    }
    for (size_t k = 0; k < pairs.size() && 1 + 2 * k + 1 < fds.size(); ++k) {
      Pair& p = *pairs[k];
      const short client_events = fds[1 + 2 * k].revents, server_events = fds[2 + 2 * k].revents;
      bool ok = true;
      if (client_events & (POLLIN | POLLHUP | POLLERR)) {
        const size_t before = p.to_server.size();
        ok = read_into(p.client.fd(), p.to_server);
        if (ok && !cut_ && !trigger_.empty()) {
          const std::string window = p.seen_tail + p.to_server.substr(before);
          if (window.find(trigger_) != std::string::npos) {
            cut_ = true;
            if (how_ == Cut::kBeforeServer) {
              p.close();
              continue;
            }
            p.triggered = true;
          }
          p.seen_tail = window.substr(window.size() > trigger_.size() ? window.size() - trigger_.size() : 0);
        }
      }
      if (ok && (server_events & (POLLIN | POLLHUP | POLLERR))) {
        if (!p.triggered) {
          ok = read_into(p.server.fd(), p.to_client);
        } else {
          // What the server says after the sequence never reaches the client, but for the bytes passed.
          std::string answer;
          ok = read_into(p.server.fd(), answer);
          if (how_ == Cut::kHoldAnswer && p.passed < pass_bytes_) {
            const size_t passing = std::min(pass_bytes_ - p.passed, answer.size());
            p.to_client.append(answer, 0, passing);
            p.passed += passing;
            answer.erase(0, passing);
          }
          if (!answer.empty()) answer_kept_back_ = true;
          if (!answer.empty() && how_ == Cut::kAnswer) {
            p.close();
            continue;
          }
        }
      }
      if (ok && (client_events & POLLOUT)) ok = write_from(p.client.fd(), p.to_client);
      if (ok && (server_events & POLLOUT)) ok = write_from(p.server.fd(), p.to_server);
      if (!ok) {
        // A side that ended may have said its last words (a server's final error): pass them on first.
        write_from(p.client.fd(), p.to_client);
        write_from(p.server.fd(), p.to_server);
        p.close();
      }
    }
    std::erase_if(pairs, [](const std::unique_ptr<Pair>& p) { return !p->open(); });
  }
}
