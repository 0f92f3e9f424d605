/*
 * Opens a non-blocking loopback listener and runs `serve` on a thread of its own with that
 * listener and the stop flag.
 */
#include "tests/support/ListenerThread.h"

#include <utility>

#include "tests/support/loopback_port.h"

ListenerThread::ListenerThread(const std::string& who, Serve serve) {
  const ListeningSocket listening = listen_on_loopback(who);
  listener_ = listening.fd;
  port_ = listening.port;
  make_non_blocking(listener_);
  thread_ = std::thread([this, serve = std::move(serve)] { serve(listener_, stop_); });
}

ListenerThread::~ListenerThread() {
  stop_ = true;
  // Joining before closing keeps the listener open while `serve` may still poll it.
  thread_.join();
  close_socket(listener_);
}
