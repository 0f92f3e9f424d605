#pragma once
// A server's host name looked up before the client's connect, within the connect's limit and without
// blocking the thread. Connector/C looks a name up inside its first connect call, blocking, and while no name
// server can be reached it tries again for 30 s, whatever the connect's limit. Here c-ares asks the name
// servers of /etc/resolv.conf (and reads /etc/hosts) on sockets of its own, polled in slices that tell the
// Progress. The client is still given the name, not the address found, so that the server's certificate is
// checked against the name the user wrote; its own lookup then meets name servers that have just answered.
// Stateless; each lookup owns its c-ares channel.
// Lower-case name: free functions, no class to name the file after.
#include <string_view>

#include "common/Progress.h"
#include "db/access/ConnectDeadline.h"
#include "db/access/DatabaseError.h"

// No name server answered for the name, or none before the connect's limit. what() names the name:
// "o nome {host} não pôde ser consultado: nenhum servidor de nomes respondeu (...)", or
// "o nome {host} não pôde ser consultado em {N} s: nenhum servidor de nomes respondeu".
class HostUnresolved : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};

// True when `host` is a name that a connect would look up: not empty, not "localhost" (Connector/C's Unix
// socket), not a folder or a name starting with "@" (libpq's Unix sockets) and not a numeric IPv4 or IPv6
// address.
bool host_needs_lookup(std::string_view host);

// Returns once the name servers (or /etc/hosts) have answered for `host`: with its addresses, or that it has
// none, which the client's own lookup then meets at once and reports in its words. Returns at once for a host
// that needs no lookup. Throws HostUnresolved when no name server could be reached or answered, at the latest
// once `deadline` has passed; OperationCancelled from `progress`.
void look_up_host(std::string_view host, Progress& progress, const ConnectDeadline& deadline);
