#pragma once
// A server of the test's own on 127.0.0.1 that runs the test's script on each connection it accepts, one
// connection at a time: the script writes the bytes a hostile or broken server would send and reads what
// the client says. For the tests of what the clients make of such answers.
// Runs one thread of its own; owns the listening socket, the connection being served and the thread; the
// destructor stops the thread (a read or write waits at most 50 ms at a time) and closes them.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tests/support/ListenerThread.h"

class FakeServer {
 public:
  // The connection a script serves. Each call blocks until done and throws Ended once the client has
  // closed the connection or the server is being stopped; the script then ends.
  class Session {
   public:
    struct Ended {};
    Session(int fd, const std::atomic<bool>& stop, std::atomic<uint64_t>& sent) : fd_(fd), stop_(stop), sent_(sent) {}
    // Exactly `count` bytes from the client.
    std::string read(size_t count);
    void send(std::string_view bytes);

   private:
    void wait_for(short events);
    int fd_;
    const std::atomic<bool>& stop_;
    std::atomic<uint64_t>& sent_;
  };
  using Script = std::function<void(Session&)>;

  explicit FakeServer(Script script);
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  const std::string& port() const { return listening_.port(); }
  // Connections accepted so far.
  int accepted() const { return accepted_; }
  // Connections whose client closed them while the script was still reading or sending.
  int left_by_client() const { return left_by_client_; }
  // Bytes sent to every client so far.
  uint64_t bytes_sent() const { return sent_; }

 private:
  void serve(int listener, const std::atomic<bool>& stop);

  Script script_;
  std::atomic<int> accepted_{0}, left_by_client_{0};
  std::atomic<uint64_t> sent_{0};
  ListenerThread listening_;  // last: its thread ends before the members it uses
};
