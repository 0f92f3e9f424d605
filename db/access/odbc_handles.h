#pragma once
// The owners of ODBC handles: OdbcHandle frees an environment, connection or statement handle with the type
// it was made with (SQLFreeHandle); OdbcSession disconnects a connected connection handle (SQLDisconnect),
// which must come before the handle is freed. Declared without the ODBC headers (a handle is a void* under
// unixODBC), so that OdbcConnection.h keeps them out.
// Lower-case name: small owners and the function that hands them out, no one class to name the file after.
#include <memory>

struct OdbcHandleFree {
  short type = 0;  // SQL_HANDLE_ENV, SQL_HANDLE_DBC or SQL_HANDLE_STMT
  void operator()(void* handle) const noexcept;
};
using OdbcHandle = std::unique_ptr<void, OdbcHandleFree>;

struct OdbcDisconnect {
  void operator()(void* dbc) const noexcept;
};
using OdbcSession = std::unique_ptr<void, OdbcDisconnect>;

// SQLAllocHandle of `type` under `parent` (null for an environment); null when the driver manager gave none,
// its diagnostics then on `parent`.
OdbcHandle allocate_odbc_handle(short type, void* parent);
