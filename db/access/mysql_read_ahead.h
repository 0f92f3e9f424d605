#pragma once
// What of the server's answers has arrived and is not read yet: the bytes in Connector/C's read-ahead (the
// cache of its MARIADB_PVIO) and those queued on the socket. Tells whether the next packet is whole, so that
// the client's own read of it, which blocks, never waits; and refuses an answer nobody asked for. Looks under
// the client's reads as MysqlStatement (its packet numbers) and mysql_tls (its TLS session) do. Borrows the
// connection; stateless.
// Over TLS the socket holds the records' ciphertext, which tells nothing of the packets inside: there the
// read-ahead's plaintext and what the TLS layer can decrypt now are looked at (MysqlNextPacket::sealed).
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

  // The socket's bytes are TLS records. Then `unread` counts plaintext only: the read-ahead's and what the TLS
  // layer can decrypt now (one record, mysql_tls_peek); a record still arriving counts nothing until whole.
  bool sealed = false;
  // Over TLS: the TLS layer holds bytes not read yet (part of a record, or records behind the one seen).
  bool tls_held = false;
  // Over TLS: the packet runs on past the one record the TLS layer shows. A server writes each answer as a
  // record of its own, so this is a packet longer than a record: it is left to the client's read.
  bool spans_records = false;

  bool whole() const { return size && unread >= *size; }
  // A read of the packet would not wait: it is whole, or the read fails at once (or, over TLS, what is held
  // cannot be told from here).
  bool readable() const { return ended || whole() || spans_records; }
  // Its header says it is longer than `bytes`.
  bool longer_than(size_t bytes) const { return size && *size > bytes; }
  // The bytes that must arrive before the packet is whole (before its header is, while that is not).
  size_t missing() const;
  // How many bytes the socket must hold for a wait to end: what is missing of the packet, or `wake_at_bytes`
  // of answers when more. Over TLS any byte, while the TLS layer holds part of a record (which the socket no
  // longer counts), else `wake_at_bytes`.
  size_t socket_bytes_to_wake(size_t wake_at_bytes) const;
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
