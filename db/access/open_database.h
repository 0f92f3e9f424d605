#pragma once
// The address rule: turns a connection text of a database kind into an open connection.
#include <memory>
#include <string>
#include <string_view>

#include "common/Progress.h"
#include "db/DatabaseKind.h"
#include "db/access/Connection.h"

// SQLite: the text is a file path. PostgreSQL, MySQL, SQL Server: the text follows the kind's scheme
// (postgresql://, mysql://, mssql+odbc://) unless it already starts with a scheme. Oracle: the text is a
// complete URL of one of our schemes. Throws DatabaseError with the client's message.
// The PostgreSQL and MySQL clients tell `progress` while they wait on the server, at the connect and for the
// life of the connection, and a cancel ends their waits with OperationCancelled; `progress` must outlive
// the connection.
std::unique_ptr<Connection> open_database(DatabaseKind kind, const std::string& connection_text,
                                          Progress& progress = Progress::none());
