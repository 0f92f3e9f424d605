/*
 * Wraps a name in the identifier quotes of the kind named by `db_type`, with double quotes for any
 * text not matched.
 */
#include "db/Identifiers.h"

std::string quote_identifier(std::string_view db_type, std::string_view name) {
  char open = '"', close = '"';
  if (db_type == "MySQL") open = close = '`';
  else if (db_type == "SQL Server") open = '[', close = ']';
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back(open);
  for (char c : name) {
    out.push_back(c);
    // Doubling the closing quote keeps it from ending the identifier early: a]b becomes [a]]b].
    if (c == close) out.push_back(c);
  }
  out.push_back(close);
  return out;
}
