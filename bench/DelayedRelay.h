#pragma once
// A TCP relay for the benchmark across a link: listens on 127.0.0.1 of the namespace it was made in and
// forwards every connection to a port on 127.0.0.1 of another network namespace, holding each direction's
// bytes for a fixed time, so a client here meets servers there as across a link with that round trip. One
// thread, one poll; also answers an echo port inside the other namespace, for measuring the round trip.
// Owns its listening sockets and every relayed socket; closes them all when it is destroyed.
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/Socket.h"

class DelayedRelay {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kEchoTarget = 0;

  // One listening port here for each of target_ports (kEchoTarget: the relay's own echo in the other
  // namespace), then enters the network namespace at netns_path (such as /run/netns/NAME) for every socket
  // made after that. Throws std::runtime_error when a port or the namespace cannot be had.
  DelayedRelay(const std::string& netns_path, std::chrono::microseconds one_way, const std::vector<int>& target_ports);
  ~DelayedRelay();
  DelayedRelay(const DelayedRelay&) = delete;
  DelayedRelay& operator=(const DelayedRelay&) = delete;

  // The listening ports, in the order of target_ports.
  const std::vector<std::string>& ports() const { return ports_; }

  // Relays until a signal that `waiting_mask` leaves unblocked arrives and its handler sets `stop`.
  // The caller blocks that signal outside the waits, so it cannot slip in between the check and the wait.
  void run(const volatile sig_atomic_t& stop, const sigset_t& waiting_mask);

 private:
  struct Link;
  struct Listener {
    std::unique_ptr<Socket> socket;
    int target_port;
  };

  void accept_from(const Listener& listener);
  std::chrono::nanoseconds wait_limit() const;

  std::chrono::microseconds one_way_;
  std::vector<Listener> listeners_;
  std::vector<std::string> ports_;
  std::unique_ptr<Socket> echo_listener_;
  std::string echo_port_;
  std::vector<std::unique_ptr<Link>> links_;
};
