#pragma once
// Builds the ODBC connection strings of the SQL Server and Oracle paths from a parsed URL.
// Stateless.
// Lower-case name: free functions, no class to name the file after.
#include <string>
#include <string_view>

#include "db/access/DatabaseUrl.h"

inline constexpr const char* kDefaultSqlServerDriver = "ODBC Driver 18 for SQL Server";
inline constexpr const char* kDefaultOracleDriver = "Oracle 21 ODBC driver";

// A value as it may stand after "KEY=": as it is when nothing in it could end it or open a brace, otherwise
// in braces with every '}' doubled. Either way no value can add or change a keyword. (Several drivers,
// psqlODBC and the SQLite driver among them, take most braced values literally, braces included.)
std::string odbc_value(std::string_view value);

// FreeTDS keeps the login time-out only when the TDS version is fixed: in its "auto" mode a server that
// does not answer the TDS 7 login is tried again with TDS 5.0 (Sybase), which waits without end. 7.4 is
// what "auto" tries first, and SQL Server answers it with the version it speaks.
inline constexpr const char* kFreeTdsVersion = "7.4";

// Where a driver takes the server's port. Microsoft's drivers for SQL Server (a name holding "SQL Server",
// "SQL Native Client", "msodbcsql" or "sqlncli", FreeTDS's excepted) read it after the host, SERVER=host,port;
// FreeTDS, psqlODBC and MariaDB ODBC read SERVER=host;PORT=port, and would take "host,port" for a second
// host (psqlODBC) or a name to look up. A driver not known to be Microsoft's gets the PORT keyword, so
// that a port never becomes a host.
enum class OdbcPortForm { kInServer, kPortKeyword };
OdbcPortForm odbc_port_form(std::string_view driver);

// user:password@name (no port, no database) names a DSN: "DSN=name;UID=user;PWD=password".
// Otherwise "DRIVER={driver};SERVER=host,port;DATABASE=database;UID=user;PWD=password", or
// "SERVER=host;PORT=port" where odbc_port_form says so (and then a PORT option is refused); ?driver= names
// the driver (default kDefaultSqlServerDriver) and every other option is appended as "Name=value", then
// "TDS_Version=7.4" when the driver's name contains "FreeTDS" and no TDS_Version option is given.
// Throws DatabaseError for an option name that is not a plain keyword, for ?driver= with a DSN, and for an
// option that would make the driver write a file (SAVEFILE, TRACEFILE...), read another configuration
// (FILEDSN, DSN, Servername), go to another server (Server, Address, Failover_Partner...) or give UID/PWD again.
std::string sqlserver_connection_string(const DatabaseUrl& url);

// The same DSN form; otherwise "DRIVER={driver};DBQ=host:port/service;UID=user;PWD=password" with the
// URL's database as the service name (default driver kDefaultOracleDriver).
std::string oracle_connection_string(const DatabaseUrl& url);
