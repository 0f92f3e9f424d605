#pragma once
// A non-blocking socket listening on 127.0.0.1 at a port the system picks, and the thread that serves it, for
// the tests' own servers and relays. Owns the socket and the thread; the destructor asks the thread to stop,
// joins it and closes the socket, so the serving function looks at `stop` at least every 50 ms or so. A class
// keeps it as its last member, so that the thread ends before the members it uses.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class ListenerThread {
 public:
  using Serve = std::function<void(int listener, const std::atomic<bool>& stop)>;

  // Throws std::runtime_error, naming `who`, when the system gives no port.
  ListenerThread(const std::string& who, Serve serve);
  ~ListenerThread();
  ListenerThread(const ListenerThread&) = delete;
  ListenerThread& operator=(const ListenerThread&) = delete;

  const std::string& port() const { return port_; }

 private:
  int listener_;
  std::string port_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
