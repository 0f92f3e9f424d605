#pragma once
// Decides which kind of database a connection text names. Stateless; probes open and close their own
// connections, each named to the caller's Progress as it starts.
#include <string>
#include <string_view>

#include "common/Progress.h"
#include "db/access/DatabaseKind.h"

class DatabaseDetector {
 public:
  // A text that starts with a scheme of the address rule (kind_of_scheme) is of that scheme's kind; any
  // other text goes by its suffix, then its keywords, then auto_detect_by_connection. Throws nothing but
  // OperationCancelled, when the user cancels during the probes.
  static DatabaseKind detect_database_type(const std::string& connection_text, Progress& progress = Progress::none());
  // Path exists, then a PostgreSQL probe, then a MySQL probe, else SQLite.
  static DatabaseKind auto_detect_by_connection(const std::string& connection_text,
                                                Progress& progress = Progress::none());
  // True when the text ends like an SQLite file (".db", ".sqlite", ".sqlite3"): the first rule of the
  // detection, which needs no probe.
  static bool names_sqlite_file(std::string_view connection_text);
};
