/*
 * Wraps a name in its database kind's quote pair, doubling each closing-quote character inside it
 * so the name cannot end the quoting early.
 */
#include "db/access/identifiers.h"

namespace {

struct Quotes {
  char open, close;
};

Quotes quotes_of(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::kSqlite:
    case DatabaseKind::kPostgres:
    case DatabaseKind::kOracle:
      return {'"', '"'};
    case DatabaseKind::kMysql:
      return {'`', '`'};
    case DatabaseKind::kSqlServer:
      return {'[', ']'};
  }
  return {'"', '"'};
}

}  // namespace

std::string quote_identifier(DatabaseKind kind, std::string_view name) {
  const auto [open, close] = quotes_of(kind);
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back(open);
  for (char c : name) {
    out.push_back(c);
    // For SQL Server, a]b becomes [a]]b]; an opening bracket inside is left alone.
    if (c == close) out.push_back(c);
  }
  out.push_back(close);
  return out;
}
