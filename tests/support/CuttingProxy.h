#pragma once
// A TCP relay on 127.0.0.1 between clients and one server that acts on a connection the first time its
// client sends a chosen byte sequence (such as a COMMIT), as its Cut says: closes both sockets before the
// sequence reaches the server, passes the sequence and closes both sockets when the server answers (the
// answer never reaches the client), or passes it and holds the answer for as long as the client waits, from
// its first byte or from a chosen byte on (a link lost in the middle of an answer, neither side closing it).
// Over TLS it finds no sequence in the client's bytes; it can instead follow both streams as TLS records and,
// once the client has sent a chosen number of application-data bytes, stop in the middle of the server's next
// application-data record: its header and half its body are passed, the rest held, neither side closing.
// Later connections are relayed whole.
// Runs one thread of its own; owns the listening socket, every relayed socket and the thread, and the
// destructor stops the thread (it waits at most 50 ms at a time) and closes them all.
#include <atomic>
#include <cstddef>
#include <optional>
#include <string>

#include "tests/support/ListenerThread.h"

class CuttingProxy {
 public:
  enum class Cut {
    kBeforeServer,  // the server never sees the sequence
    kAnswer,        // the server gets the sequence; its answer is dropped with the connection
    kHoldAnswer,    // the server gets the sequence; its answer is never passed on, the connection stays
  };

  // With kHoldAnswer, the first `pass_bytes` of what the server sends after the sequence (the answers of
  // requests sent before it included) are passed on, and only the rest is held.
  CuttingProxy(const std::string& server_host, const std::string& server_port, std::string trigger,
               Cut cut = Cut::kBeforeServer, size_t pass_bytes = 0);
  // The TLS cut: `client_bytes` of application data are counted in the bodies of the client's records of type
  // 23 from its ClientHello on (its Finished, the login and every request after, with each record's tag and
  // inner type: 17 bytes in TLS 1.3). The server's bytes before the ClientHello (a greeting, an answer to a request for
  // TLS) are plaintext and passed whole.
  struct TlsCut {
    size_t client_bytes;
  };
  CuttingProxy(const std::string& server_host, const std::string& server_port, TlsCut tls_cut);
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  const std::string& port() const { return listening_.port(); }
  // True once a client sent the sequence (and its connection was cut or its answer held); with the TLS cut,
  // once the server's record was cut.
  bool cut() const { return cut_; }
  // True once a server answered the sequence and the answer (past the bytes passed) was dropped or held.
  bool answer_kept_back() const { return answer_kept_back_; }
  // Connections accepted so far.
  int accepted() const { return accepted_; }

 private:
  void relay(int listener, const std::atomic<bool>& stop);

  std::string server_host_, server_port_, trigger_;
  Cut how_;
  size_t pass_bytes_;
  std::optional<TlsCut> tls_cut_;
  std::atomic<bool> cut_{false}, answer_kept_back_{false};
  std::atomic<int> accepted_{0};
  ListenerThread listening_;  // last: its thread ends before the members it uses
};
