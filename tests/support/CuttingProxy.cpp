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

constexpr size_t kTlsHeaderBytes = 5;
constexpr unsigned char kTlsHandshake = 22, kTlsApplicationData = 23;

// Follows a stream of TLS records: the header being read and what is left of the body.
struct TlsRecords {
  std::string header;
  size_t body_left = 0;
  unsigned char type = 0;
  // Takes bytes from `bytes` at `at` up to the end of the current header or body, whichever comes first;
  // true when that completed a header (then `type` and `body_left` are the new record's).
  bool step(const std::string& bytes, size_t& at) {
    if (body_left > 0) {
      const size_t n = std::min(body_left, bytes.size() - at);
      body_left -= n;
      at += n;
      return false;
    }
    const size_t n = std::min(kTlsHeaderBytes - header.size(), bytes.size() - at);
    header.append(bytes, at, n);
    at += n;
    if (header.size() < kTlsHeaderBytes) return false;
    type = static_cast<unsigned char>(header[0]);
    body_left = static_cast<unsigned char>(header[3]) << 8 | static_cast<unsigned char>(header[4]);
    header.clear();
    return true;
  }
};

// Where a ClientHello's record begins in `bytes` (a handshake record of version 3.x whose message is of type
// 1), or npos.
size_t client_hello_at(const std::string& bytes) {
  for (size_t at = 0; at + kTlsHeaderBytes < bytes.size(); ++at) {
    if (static_cast<unsigned char>(bytes[at]) == kTlsHandshake && bytes[at + 1] == 3 && bytes[at + 2] >= 1 &&
        bytes[at + 2] <= 4 && bytes[at + kTlsHeaderBytes] == 1)
      return at;
  }
  return std::string::npos;
}

// One relayed connection: what each side has sent and the other has not taken yet.
struct Pair {
  Pair(int client_fd, int server_fd) : client(client_fd), server(server_fd) {}
  Socket client, server;
  std::string to_server, to_client;
  std::string seen_tail;   // the client's last bytes, so a sequence split across reads is still found
  bool triggered = false;  // the client sent the sequence, which went on to the server
  size_t passed = 0;       // bytes of the server passed on since then
  // The TLS cut: the client's bytes before its ClientHello, then both streams' records.
  std::string client_plain;
  bool tls = false;
  TlsRecords client_records, server_records;
  size_t client_application_bytes = 0;
  bool cutting = false;  // the server's record being cut: `cut_passing` more of its bytes are passed
  size_t cut_passing = 0;
  bool holding = false;  // the server's record was cut: nothing more of the server is passed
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

// Counts the client's application-data bytes in `fresh`, what it just sent, once its ClientHello is found.
void follow_client_tls(Pair& p, std::string fresh) {
  if (!p.tls) {
    p.client_plain += fresh;
    const size_t hello = client_hello_at(p.client_plain);
    if (hello == std::string::npos) {
      // A header and the message's type are all a ClientHello split across reads still needs.
      if (p.client_plain.size() > kTlsHeaderBytes) p.client_plain.erase(0, p.client_plain.size() - kTlsHeaderBytes);
      return;
    }
    // The client speaks TLS only once it has all the server said in clear, which the relay has read: the
    // server's next byte is its first record's.
    p.tls = true;
    fresh = p.client_plain.substr(hello);
    p.client_plain.clear();
  }
  for (size_t at = 0; at < fresh.size();) {
    const size_t before = at;
    const bool in_body = p.client_records.body_left > 0;
    p.client_records.step(fresh, at);
    if (in_body && p.client_records.type == kTlsApplicationData) p.client_application_bytes += at - before;
  }
}

// How many of the server's `answer` go on: all, up to the middle of the first application-data record that
// begins once the client has sent `client_bytes`, and none after.
size_t server_tls_passing(Pair& p, const std::string& answer, size_t client_bytes, bool may_cut) {
  size_t at = 0;
  while (!p.holding && at < answer.size()) {
    if (p.cutting) {
      const size_t n = std::min(p.cut_passing, answer.size() - at);
      p.cut_passing -= n;
      at += n;
      p.holding = p.cut_passing == 0;
      continue;
    }
    const bool armed = may_cut && p.client_application_bytes >= client_bytes;
    if (p.server_records.step(answer, at) && armed && p.server_records.type == kTlsApplicationData) {
      p.cutting = true;
      p.cut_passing = p.server_records.body_left / 2;
      p.holding = p.cut_passing == 0;
    }
  }
  return at;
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

CuttingProxy::CuttingProxy(const std::string& server_host, const std::string& server_port, TlsCut tls_cut)
    : server_host_(server_host),
      server_port_(server_port),
      how_(Cut::kHoldAnswer),
      pass_bytes_(0),
      tls_cut_(tls_cut),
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
        if (ok && tls_cut_ && !cut_) follow_client_tls(p, p.to_server.substr(before));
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
        if (tls_cut_ && p.tls) {
          std::string answer;
          ok = read_into(p.server.fd(), answer);
          const size_t passing = server_tls_passing(p, answer, tls_cut_->client_bytes, !cut_ || p.cutting);
          if (p.cutting) cut_ = true;
          p.to_client.append(answer, 0, passing);
          if (passing < answer.size()) answer_kept_back_ = true;
        } else if (!p.triggered) {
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
