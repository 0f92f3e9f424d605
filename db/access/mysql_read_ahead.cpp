#include "db/access/mysql_read_ahead.h"

#include <mysql.h>
// After mysql.h, which declares what it uses.
#include <ma_pvio.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr size_t kHeaderBytes = 4;

// The bytes of the read-ahead not read yet.
size_t cached_bytes(const MARIADB_PVIO* pvio) {
  if (!pvio->cache || pvio->cache_pos >= pvio->cache + pvio->cache_size) return 0;
  return static_cast<size_t>(pvio->cache + pvio->cache_size - pvio->cache_pos);
}

// The bytes queued on the socket; nothing when it ended (closed by the server, or failed).
std::optional<size_t> queued_bytes(int fd) {
  int queued = 0;
  if (ioctl(fd, FIONREAD, &queued) != 0) return std::nullopt;
  if (queued > 0) return static_cast<size_t>(queued);
  char byte = 0;
  const ssize_t peeked = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  if (peeked > 0) return 1;
  if (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return std::nullopt;
}

}  // namespace

size_t MysqlNextPacket::missing() const {
  if (sealed) return unread > cached ? 0 : 1;
  const size_t wanted = size ? *size : kHeaderBytes;
  return wanted > unread ? wanted - unread : 0;
}

MysqlNextPacket mysql_next_packet(MYSQL* conn) {
  MysqlNextPacket next;
  const MARIADB_PVIO* pvio = conn->net.pvio;
  if (!pvio) {
    next.ended = true;
    return next;
  }
  next.cached = next.unread = cached_bytes(pvio);
  next.sealed = pvio->ctls != nullptr;
  // The header and the payload's first byte: from the read-ahead first, the rest peeked from the socket.
  unsigned char head[kHeaderBytes + 1] = {};
  size_t known = std::min(next.cached, sizeof head);
  if (known > 0) std::memcpy(head, pvio->cache_pos, known);
  const auto read_head = [&] {
    if (known < kHeaderBytes) return;
    next.size = kHeaderBytes + (head[0] | static_cast<size_t>(head[1]) << 8 | static_cast<size_t>(head[2]) << 16);
    next.sequence = head[3];
    if (known > kHeaderBytes && *next.size > kHeaderBytes) next.first_byte = head[kHeaderBytes];
  };
  read_head();
  // Most answers of a pipeline are read whole from the read-ahead: no look at the socket for them.
  if (next.whole()) return next;
  const int fd = static_cast<int>(mysql_get_socket(conn));
  const std::optional<size_t> queued = fd >= 0 ? queued_bytes(fd) : std::nullopt;
  next.ended = !queued;
  next.unread += queued.value_or(0);
  if (!next.sealed && known < sizeof head && queued.value_or(0) > 0) {
    const ssize_t peeked = recv(fd, head + known, sizeof head - known, MSG_PEEK | MSG_DONTWAIT);
    if (peeked > 0) known += static_cast<size_t>(peeked);
    read_head();
  }
  return next;
}

void throw_unasked_answer(MYSQL* conn) {
  mariadb_cancel(conn);
  throw UnaskedAnswer();
}

void check_next_packet(MYSQL* conn, const MysqlExpected& expected) {
  const MysqlNextPacket next = mysql_next_packet(conn);
  if (!next.size) return;
  if (next.sequence != expected.sequence || *next.size > expected.largest) throw_unasked_answer(conn);
  // An empty payload is none of the answers awaited.
  if (!next.first_byte && next.whole()) throw_unasked_answer(conn);
  if (next.first_byte && std::find(expected.first_bytes.begin(), expected.first_bytes.end(), *next.first_byte) ==
                             expected.first_bytes.end())
    throw_unasked_answer(conn);
}

void check_nothing_unread(MYSQL* conn) {
  // TLS records that carry no data (a TLS 1.3 session ticket) may wait on the socket.
  const MysqlNextPacket next = mysql_next_packet(conn);
  if (next.cached > 0 || (!next.sealed && next.unread > 0)) throw_unasked_answer(conn);
}
