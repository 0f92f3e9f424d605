#pragma once
// Decides which kind of database a connection text names. Stateless; probes open and close their own
// connections, each named to the caller's Progress as it starts, and each connect kept within the caller's
// limit.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/Progress.h"
#include "db/access/ConnectDeadline.h"
#include "db/access/DatabaseKind.h"

// The kind, and when the probes met a server that took the connection and did not answer within the limit,
// the failure that names it ("o servidor em 127.0.0.1:5432 não respondeu em 15 s"); the kind is then SQLite,
// as for every text the probes do not reach.
struct Detection {
  DatabaseKind kind;
  std::optional<std::string> unanswered;
};

class DatabaseDetector {
 public:
  // A text that starts with a scheme of the address rule (kind_of_scheme) is of that scheme's kind; any
  // other text goes by its suffix, then its keywords, then the probes of auto_detect_by_connection. Throws
  // nothing but OperationCancelled, when the user cancels during the probes.
  static Detection detect(const std::string& connection_text, Progress& progress = Progress::none(),
                          std::chrono::seconds connect_limit = kDefaultConnectLimit);
  // detect's kind.
  static DatabaseKind detect_database_type(const std::string& connection_text, Progress& progress = Progress::none(),
                                           std::chrono::seconds connect_limit = kDefaultConnectLimit);
  // Path exists, then a PostgreSQL probe, then a MySQL probe, else SQLite. The MySQL probe is not made
  // after a PostgreSQL probe that the server left unanswered for the limit.
  static DatabaseKind auto_detect_by_connection(const std::string& connection_text,
                                                Progress& progress = Progress::none(),
                                                std::chrono::seconds connect_limit = kDefaultConnectLimit);
  // True when the text ends like an SQLite file (".db", ".sqlite", ".sqlite3"): the first rule of the
  // detection, which needs no probe.
  static bool names_sqlite_file(std::string_view connection_text);
};
