/*
 * Bridges UTF-8 strings and the null-terminated UTF-16 buffers of ODBC's wide calls, gathers a
 * handle's diagnostic records into one DatabaseError message, spots the ODBC timeout states, and
 * reads SQLGetInfoW texts.
 */
#include "db/access/odbc_api.h"

#include <algorithm>
#include <climits>

#include "common/text.h"
#include "db/access/DatabaseError.h"

Wide to_wide(std::string_view utf8) {
  const std::u16string units = text::to_utf16(utf8);
  Wide out(units.begin(), units.end());
  // The terminator is counted in the buffer's size, which is why wide_length subtracts 1.
  out.push_back(0);
  return out;
}

std::string from_wide(const SQLWCHAR* s, size_t length) { return text::from_utf16(std::u16string(s, s + length)); }

// Clamped to SHRT_MAX so the length fits SQLSMALLINT.
SQLSMALLINT wide_length(const Wide& w) { return static_cast<SQLSMALLINT>(std::min<size_t>(w.size() - 1, SHRT_MAX)); }

void throw_odbc_error(SQLSMALLINT handle_type, SQLHANDLE handle, const std::string& what) {
  std::string message;
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    std::vector<SQLWCHAR> text(1024);
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, record, state, &native, text.data(),
                                  static_cast<SQLSMALLINT>(text.size()), &length);
    // A truncated message reports its full length in characters: for 1500 the buffer grows to 1501
    // and the record is read again.
    if (rc == SQL_SUCCESS_WITH_INFO && static_cast<size_t>(length) >= text.size()) {
      text.resize(static_cast<size_t>(length) + 1);
      rc = SQLGetDiagRecW(handle_type, handle, record, state, &native, text.data(),
                          static_cast<SQLSMALLINT>(text.size()), &length);
    }
    if (!succeeded(rc)) break;
    const std::string one =
        text::fold_lines(from_wide(text.data(), std::min<size_t>(static_cast<size_t>(length), text.size() - 1)));
    // Empty messages are skipped, the rest joined with "; "; with none at all, `what` is thrown.
    if (one.empty()) continue;
    if (!message.empty()) message += "; ";
    message += one;
  }
  throw DatabaseError(message.empty() ? what : message);
}

bool timed_out(SQLSMALLINT handle_type, SQLHANDLE handle) {
  for (SQLSMALLINT record = 1;; ++record) {
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    const SQLRETURN rc = SQLGetDiagRecW(handle_type, handle, record, state, &native, nullptr, 0, &length);
    if (!succeeded(rc)) return false;
    // Only the five-character SQLSTATE is needed, so no message buffer is passed; HYT00 and HYT01
    // are ODBC's timeout states.
    if (from_wide(state, 5) == "HYT00" || from_wide(state, 5) == "HYT01") return true;
  }
}

std::string info_text(SQLHDBC dbc, SQLUSMALLINT what) {
  SQLWCHAR buffer[512] = {};
  SQLSMALLINT bytes = 0;
  if (!succeeded(SQLGetInfoW(dbc, what, buffer, sizeof(buffer), &bytes))) return {};
  // SQLGetInfoW reports bytes, turned into characters here and capped at 511 so the text stays
  // within the buffer; a failed call yields an empty string.
  const size_t chars = std::min<size_t>(static_cast<size_t>(bytes) / sizeof(SQLWCHAR), 511);
  return from_wide(buffer, chars);
}
