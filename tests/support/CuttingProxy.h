#pragma once
// A TCP relay on 127.0.0.1 between clients and one server that cuts a connection the first time its
// client sends a chosen byte sequence (such as a COMMIT): both sockets are closed at once and the bytes
// that held the sequence never reach the server. Later connections are relayed whole.
// Runs one thread of its own; owns the listening socket, every relayed socket and the thread, and the
// destructor stops the thread (it waits at most 50 ms at a time) and closes them all.
#include <atomic>
#include <string>
#include <thread>

class CuttingProxy {
 public:
  CuttingProxy(const std::string& server_host, const std::string& server_port, std::string trigger);
  ~CuttingProxy();
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  const std::string& port() const { return port_; }
  // True once a connection was cut.
  bool cut() const { return cut_; }
  // Connections accepted so far.
  int accepted() const { return accepted_; }

 private:
  void relay();

  std::string server_host_, server_port_, trigger_, port_;
  int listener_ = -1;
  std::atomic<bool> stop_{false}, cut_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};
