// Windows has no throwaway servers: they are the host's own postgres and mariadbd programs, started, stopped
// and frozen by signal, which a Windows program under Wine can neither start nor signal. The tests that make
// one are left out of the Windows run by name (tests/windows/left-out.txt); their files are still built for
// the cases beside them, and a left-out test that runs anyway fails here at once, saying why.
#include <stdexcept>
#include <string>
#include <utility>

#include "tests/support/ThrowawayServer.h"

namespace {

[[noreturn]] void no_throwaway_servers() {
  throw std::runtime_error(
      "a throwaway server starts the host's postgres or mariadbd and signals it, which Windows cannot: "
      "leave the test out (tests/windows/left-out.txt)");
}

}  // namespace

ThrowawayServer::ThrowawayServer(Kind kind, std::string server_options)
    : kind_(kind), server_options_(std::move(server_options)) {
  no_throwaway_servers();
}
ThrowawayServer::ThrowawayServer(StandbyOf) : kind_(Kind::kPostgres) { no_throwaway_servers(); }
ThrowawayServer::~ThrowawayServer() = default;
void ThrowawayServer::stop() { no_throwaway_servers(); }
void ThrowawayServer::start() { no_throwaway_servers(); }
void ThrowawayServer::freeze() { no_throwaway_servers(); }
void ThrowawayServer::thaw() { no_throwaway_servers(); }
void ThrowawayServer::promote() { no_throwaway_servers(); }
int ThrowawayServer::wait_for_other_sessions_to_end() const { no_throwaway_servers(); }
std::string ThrowawayServer::connection_text() const { no_throwaway_servers(); }
