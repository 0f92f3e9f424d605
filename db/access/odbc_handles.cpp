/*
 * Implements the ODBC handle owners' deleters and allocation; a failed SQLAllocHandle yields an
 * owner holding null.
 */
#include "db/access/odbc_handles.h"

#include "db/access/odbc_api.h"

void OdbcHandleFree::operator()(void* handle) const noexcept { SQLFreeHandle(type, handle); }

void OdbcDisconnect::operator()(void* dbc) const noexcept { SQLDisconnect(dbc); }

OdbcHandle allocate_odbc_handle(short type, void* parent) {
  SQLHANDLE handle = SQL_NULL_HANDLE;
  if (!succeeded(SQLAllocHandle(type, parent, &handle))) return OdbcHandle(nullptr, OdbcHandleFree{type});
  return OdbcHandle(handle, OdbcHandleFree{type});
}
