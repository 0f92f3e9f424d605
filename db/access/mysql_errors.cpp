/*
 * Turns Connector/C error messages into DatabaseError text, marking a message that filled the
 * client's buffer as cut after dropping a partial UTF-8 character at its end.
 */
#include "db/access/mysql_errors.h"

#include <mysql.h>

#include <string_view>

#include "common/text.h"
#include "db/access/DatabaseError.h"

std::string mysql_message(const char* message) {
  std::string_view kept(message);
  if (kept.size() < MYSQL_ERRMSG_SIZE - 1) return std::string(text::trim(kept));
  // The last character's lead byte, and the bytes its sequence needs.
  size_t lead = kept.size();
  while (lead > 0 && kept.size() - lead < 4 && (static_cast<unsigned char>(kept[lead - 1]) & 0xC0) == 0x80) --lead;
  // For a message ending in bytes E2 82, the walk stops at lead byte E2, which needs 3 bytes while
  // only 2 remain, so both are dropped.
  if (lead > 0) {
    const auto first = static_cast<unsigned char>(kept[lead - 1]);
    const size_t needs = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
    if (lead - 1 + needs > kept.size()) kept = kept.substr(0, lead - 1);
  }
  return std::string(text::trim(kept)) + "…";
}

void throw_mysql_error(MYSQL* conn) {
  throw DatabaseError(conn ? mysql_message(mysql_error(conn)) : "sem memória para conectar ao MySQL");
}

void throw_mysql_stmt_error(MYSQL_STMT* stmt) { throw DatabaseError(mysql_message(mysql_stmt_error(stmt))); }
