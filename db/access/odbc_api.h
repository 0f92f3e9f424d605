#pragma once
// What every ODBC file of the client needs of the C API: success codes, texts in the API's UTF-16
// (SQLWCHAR), the driver's diagnostics as one DatabaseError and SQLGetInfo texts. Stateless.
// Lower-case name: free functions, no class to name the file after.
#if defined(_WIN32)
#include <windows.h>  // Windows' sql.h takes its types from windows.h but does not include it
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <string>
#include <string_view>
#include <vector>

static_assert(sizeof(SQLWCHAR) == 2, "the wide ODBC API is UTF-16 (unixODBC, Windows)");

using Wide = std::vector<SQLWCHAR>;  // always ends in one 0

inline bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

Wide to_wide(std::string_view utf8);
std::string from_wide(const SQLWCHAR* s, size_t length);
// The characters of `w` before its final 0, as a length argument of the API (at most SHRT_MAX).
SQLSMALLINT wide_length(const Wide& w);

// Throws DatabaseError with the driver's diagnostic records for the handle, line breaks folded; `what`
// when the driver has none.
[[noreturn]] void throw_odbc_error(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& what);

// True when one of the handle's diagnostic records is a time-out (SQLSTATE HYT00 or HYT01).
bool timed_out(SQLSMALLINT handle_type, SQLHANDLE handle);

// An SQLGetInfo text of the connection (e.g. SQL_DBMS_NAME); empty when the driver has none.
std::string info_text(SQLHDBC dbc, SQLUSMALLINT what);
