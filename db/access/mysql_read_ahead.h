#pragma once
// What of the server's answers has arrived and is not read yet: the bytes in Connector/C's read-ahead (the
// cache of its MARIADB_PVIO) and those queued on the socket. Tells whether the next packet is whole, so that
// the client's own read of it, which blocks, never waits; and refuses an answer nobody asked for. The one place
// that looks under the client's reads. Borrows the connection; stateless.
// Over TLS the socket holds the records' ciphertext, which tells nothing of the packets inside: there only
// the read-ahead's plaintext is looked at (MysqlNextPacket::sealed).
// Lower-case name: free functions and a small value, no class to name the file after.
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "db/access/DatabaseError.h"

typedef struct st_mysql MYSQL;

// The failure of an import whose server sent a packet that answers nothing it was asked: a result set to an
// INSERT, a second packet for one execute, a sequence number out of order, bytes left over before COMMIT.
inline constexpr const char* kUnaskedAnswer = "o servidor mandou uma resposta que não foi pedida";

class UnaskedAnswer : public DatabaseError {
 public:
  UnaskedAnswer() : DatabaseError(kUnaskedAnswer) {}
};

// More than an OK or an error packet ever holds (a server's message is at most 512 bytes; an OK's notes on
// the session, a few names), and little enough to fit whole in the read-ahead and a socket's receive buffer.
inline constexpr size_t kLargestStatusPacketBytes = 16 * 1024;

// The server's next packet, as far as it has arrived.
struct MysqlNextPacket {
  // Bytes arrived and not read yet, in the read-ahead and on the socket; only those of the read-ahead when
  // it holds the whole packet.
  size_t unread = 0;
  size_t cached = 0;  // of those, the bytes in the read-ahead
  // The connection has no socket any more, or the server closed it, or it failed: a read fails at once.
  bool ended = false;
  std::optional<size_t> size;         // header and payload, once the 4-byte header has arrived
  uint8_t sequence = 0;               // the header's sequence number, once it has arrived
  std::optional<uint8_t> first_byte;  // the payload's first byte (0x00 OK, 0xFF error), once it has arrived

  // The socket's bytes are TLS records: only the read-ahead's plaintext is looked at, and the packet counts
  // as readable once the socket holds anything; the client's read then blocks while a record has come only
  // in part (looking into the TLS layer's own buffer and records would be needed to tell).
  bool sealed = false;

  bool whole() const { return size && (sealed ? cached : unread) >= *size; }
  // A read of the packet would not wait: it is whole, or the read fails at once.
  bool readable() const { return ended || whole() || (sealed && unread > cached); }
  // Its header says it is longer than `bytes`.
  bool longer_than(size_t bytes) const { return size && *size > bytes; }
  // The bytes that must arrive before the packet is whole (before its header is, while that is not).
  size_t missing() const;
};

MysqlNextPacket mysql_next_packet(MYSQL* conn);

// Throws UnaskedAnswer after shutting the connection down (mariadb_cancel): whatever it reads
// next could be the answer of something else, and the server rolls the open transaction back as it ends.
[[noreturn]] void throw_unasked_answer(MYSQL* conn);

// The first byte of an OK packet's payload, and of an error packet's.
inline constexpr uint8_t kOkPacket = 0x00;
inline constexpr uint8_t kErrorPacket = 0xFF;

// What the answer awaited may be: the sequence number its first packet carries, the bytes that may start its
// payload and the most bytes that packet may have, header included.
struct MysqlExpected {
  uint8_t sequence;
  std::initializer_list<uint8_t> first_bytes;
  size_t largest;
};

// Throws UnaskedAnswer as throw_unasked_answer does when what has arrived of the next packet shows that it is not
// `expected`; returns while too little of it has arrived to tell.
void check_next_packet(MYSQL* conn, const MysqlExpected& expected);

// Throws UnaskedAnswer as throw_unasked_answer does when any byte of the server is unread: before a statement whose
// answer must be its own.
void check_nothing_unread(MYSQL* conn);
