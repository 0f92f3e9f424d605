#pragma once
// The one way a failure of MariaDB Connector/C becomes a message and a DatabaseError, shared by the
// connection, its statements and the pipelined import.
// Lower-case name: free functions, no one class to name the file after.
#include <string>

typedef struct st_mysql MYSQL;
typedef struct st_mysql_stmt MYSQL_STMT;

// A message of Connector/C, trimmed. Connector/C keeps only the first MYSQL_ERRMSG_SIZE - 1 bytes of a
// server's error, in the middle of a character if it falls there: a message that fills them loses the broken
// character and is marked as cut with "…".
std::string mysql_message(const char* message);
// Throw DatabaseError with the client's own message (mysql_message) for the handle's last failure; a null
// `conn` is the handle Connector/C had no memory to make.
[[noreturn]] void throw_mysql_error(MYSQL* conn);
[[noreturn]] void throw_mysql_stmt_error(MYSQL_STMT* stmt);
