#include "db/access/mysql_read_ahead.h"

#include <mysql.h>
// After mysql.h, which declares what it uses.
#include <ma_pvio.h>

#include <algorithm>
#include <cstring>

#include "db/access/mysql_tls.h"
#include "db/access/socket_calls.h"

namespace {

constexpr size_t kHeaderBytes = 4;

// The bytes of the read-ahead not read yet.
size_t cached_bytes(const MARIADB_PVIO* pvio) {
  if (!pvio->cache || pvio->cache_pos >= pvio->cache + pvio->cache_size) return 0;
  return static_cast<size_t>(pvio->cache + pvio->cache_size - pvio->cache_pos);
}

}  // namespace

size_t MysqlNextPacket::missing() const {
  const size_t wanted = size ? *size : kHeaderBytes;
  return wanted > unread ? wanted - unread : 0;
}

size_t MysqlNextPacket::socket_bytes_to_wake(size_t wake_at_bytes) const {
  if (sealed) return cached > 0 || tls_held ? 1 : std::max<size_t>(wake_at_bytes, 1);
  return std::max(unread + missing(), wake_at_bytes) - cached;
}

namespace {

// The header and the payload's first byte of the next packet, as far as `known` bytes of `head` hold them.
void read_head(MysqlNextPacket& next, const unsigned char* head, size_t known) {
  if (known < kHeaderBytes) return;
  next.size = kHeaderBytes + (head[0] | static_cast<size_t>(head[1]) << 8 | static_cast<size_t>(head[2]) << 16);
  next.sequence = head[3];
  if (known > kHeaderBytes && *next.size > kHeaderBytes) next.first_byte = head[kHeaderBytes];
}

// Over TLS: the plaintext the TLS layer can hand on after the read-ahead's, peeked. `head` holds the first
// `known` bytes of the packet, of `head_size` looked for.
void look_into_tls(MYSQL* conn, MysqlNextPacket& next, unsigned char* head, size_t known, size_t head_size) {
  // Only the start of the packet is copied; the peek counts the whole record.
  const MysqlTlsPeek peek = mysql_tls_peek(conn, head + known, head_size - known);
  if (!peek.known) {
    // Nothing can be told of another TLS library's buffer: the client's read goes on as it would.
    next.spans_records = true;
    return;
  }
  next.ended = next.ended || peek.ended;
  next.tls_held = peek.held;
  next.unread += peek.bytes;
  if (known < head_size) read_head(next, head, known + peek.copied);
  next.spans_records = next.size && peek.bytes > 0 && next.unread < *next.size;
}

}  // namespace

MysqlNextPacket mysql_next_packet(MYSQL* conn) {
  MysqlNextPacket next;
  const MARIADB_PVIO* pvio = conn->net.pvio;
  if (!pvio) {
    next.ended = true;
    return next;
  }
  next.cached = next.unread = cached_bytes(pvio);
  next.sealed = pvio->ctls != nullptr;
  // The header and the payload's first byte: from the read-ahead first, the rest from the socket (peeked), or
  // over TLS from what the TLS layer decrypts.
  unsigned char head[kHeaderBytes + 1] = {};
  const size_t known = std::min(next.cached, sizeof head);
  if (known > 0) std::memcpy(head, pvio->cache_pos, known);
  read_head(next, head, known);
  // Most answers of a pipeline are read whole from the read-ahead: no look at the socket for them.
  if (next.whole()) return next;
  const NativeSocket socket = mysql_get_socket(conn);
  const std::optional<size_t> queued = socket >= 0 ? socket_queued_bytes(socket) : std::nullopt;
  next.ended = !queued;
  if (next.sealed) {
    if (!next.ended) look_into_tls(conn, next, head, known, sizeof head);
    return next;
  }
  next.unread += queued.value_or(0);
  if (known < sizeof head && queued.value_or(0) > 0) {
    read_head(next, head, known + peek_socket(socket, head + known, sizeof head - known));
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
  // Over TLS `unread` counts plaintext only: records that carry none (a TLS 1.3 session ticket) are no answer.
  const MysqlNextPacket next = mysql_next_packet(conn);
  if (next.unread > 0) throw_unasked_answer(conn);
}
