#pragma once
// The address rule: turns a connection text of a database kind into an open connection.
// Lower-case name: free functions, no class to name the file after.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/Progress.h"
#include "db/access/ConnectDeadline.h"
#include "db/access/DatabaseKind.h"
#include "db/access/Connection.h"

// The kind a text names by its scheme, when it starts with one of ours: postgresql:// and postgres://
// PostgreSQL, mysql:// MySQL, mssql+odbc:// SQL Server, oracle:// and oracle+odbc:// Oracle, sqlite:// SQLite
// (schemes compare in any case). Nothing for a text without a scheme or with another one.
std::optional<DatabaseKind> kind_of_scheme(std::string_view connection_text);

// True when the text ends like an SQLite file (".db", ".sqlite", ".sqlite3"), case-sensitive.
bool names_sqlite_file(std::string_view connection_text);

// SQLite: the text is a file path, or a URL sqlite:///path. PostgreSQL, MySQL, SQL Server: the text follows
// the kind's scheme (postgresql://, mysql://, mssql+odbc://) unless it already starts with a scheme. Oracle:
// the text is a complete URL of one of our schemes. Throws DatabaseError with the client's message.
// The PostgreSQL and MySQL clients tell `progress` while they wait on the server, at the connect and for the
// life of the connection, and a cancel ends their waits with OperationCancelled; `progress` must outlive
// the connection. A server that has not finished the connect after `connect_limit` (0: no limit; the
// PostgreSQL and MySQL URLs' own connect_timeout wins) ends it with ServerSilent; SQLite has no connect.
std::unique_ptr<Connection> open_database(DatabaseKind kind, const std::string& connection_text,
                                          Progress& progress = Progress::none(),
                                          std::chrono::seconds connect_limit = kDefaultConnectLimit);

// Begins the phase "Conectando: {kind}" of `progress`, the one that open_database's waits then report in.
void begin_connect_phase(Progress& progress, DatabaseKind kind);
