/*
 * Tells, for each database kind, what a test import checked before its ROLLBACK and what only a
 * COMMIT would have checked. The constructor runs before the rows are written. It records whether
 * SQLite enforces foreign keys, together with the violations the table already has, or whether
 * MySQL runs as a Galera node. run() then forces or repeats the checks the database would
 * otherwise leave to COMMIT and returns a failure text, or nullopt. line() and counters_line()
 * give the explanations for the report.
 */
#include "db/CommitCheck.h"

#include <algorithm>
#include <set>
#include <utility>

#include "db/access/identifiers.h"

CommitCheck::CommitCheck(Connection& connection, DatabaseKind kind, std::string table_name)
    : connection_(connection), kind_(kind), table_name_(std::move(table_name)) {
  switch (kind_) {
    case DatabaseKind::kSqlite: {
      const std::vector<TextRow> rows = connection_.query("PRAGMA foreign_keys");
      // With foreign_keys off, SQLite enforces no foreign keys, so run() checks nothing and the
      // baseline stays empty.
      sqlite_foreign_keys_ = !rows.empty() && !rows[0].empty() && rows[0][0] == "1";
      // This baseline lets run() blame the test rows only for violations that are new.
      violations_before_ = sqlite_violations();
      break;
    }
    case DatabaseKind::kMysql: {
      // MariaDB names the variable whether or not it runs as a node; MySQL without Galera has none.
      const std::vector<TextRow> rows = connection_.query("SHOW VARIABLES LIKE 'wsrep_on'");
      // Each row is (Variable_name, Value).
      galera_ = !rows.empty() && rows[0].size() == 2 && rows[0][1] == "ON";
      break;
    }
    case DatabaseKind::kPostgres:
    case DatabaseKind::kSqlServer:
    case DatabaseKind::kOracle:
      break;
  }
}

std::map<TextRow, size_t> CommitCheck::sqlite_violations() {
  std::map<TextRow, size_t> out;
  if (!sqlite_foreign_keys_) return out;
  // Counting equal rows makes the map a multiset, so a repeated violation is compared by how many
  // times it occurs.
  for (TextRow& row :
       connection_.query("PRAGMA foreign_key_check(" + quote_identifier(DatabaseKind::kSqlite, table_name_) + ")"))
    ++out[std::move(row)];
  return out;
}

std::optional<std::string> CommitCheck::run() {
  switch (kind_) {
    case DatabaseKind::kPostgres:
      try {
        // Makes Postgres check deferred constraints now, so they fail before the ROLLBACK instead
        // of at COMMIT.
        connection_.execute("SET CONSTRAINTS ALL IMMEDIATE");
        return std::nullopt;
      } catch (const DatabaseError& e) {
        return std::string("SET CONSTRAINTS ALL IMMEDIATE: ") + e.what();
      }
    case DatabaseKind::kSqlite: {
      if (!sqlite_foreign_keys_) return std::nullopt;
      // The violations the rows brought: those found now beyond the ones the table held before them, which
      // the COMMIT does not count. Each row is (table, rowid, parent, foreign key).
      std::map<TextRow, size_t> before = violations_before_;
      size_t added = 0;
      std::set<std::string> parents;
      for (auto& [row, count] : sqlite_violations()) {
        // Each baseline occurrence is used up once. For example, if a row was known once and now
        // appears 3 times, taken is 1 and added grows by 2.
        size_t& known = before[row];
        const size_t taken = std::min(known, count);
        known -= taken;
        if (count == taken) continue;
        added += count - taken;
        // Only rows with a parent table name add to the message; the set sorts the names and drops
        // duplicates.
        if (row.size() > 2 && row[2]) parents.insert(*row[2]);
      }
      if (added == 0) return std::nullopt;
      std::string names;
      for (const std::string& parent : parents) names += (names.empty() ? "" : ", ") + parent;
      return "FOREIGN KEY constraint failed (PRAGMA foreign_key_check: " + std::to_string(added) +
             (added == 1 ? " linha testada se refere" : " linhas testadas se referem") +
             " a linhas que não existem em " + names + ")";
    }
    case DatabaseKind::kMysql:
    case DatabaseKind::kSqlServer:
    case DatabaseKind::kOracle:
      // The constraints are already checked row by row, or only COMMIT checks them, so there is
      // nothing to run here; line() says which.
      return std::nullopt;
  }
  // Reached only with a kind outside the enumerators handled above.
  return std::nullopt;
}

std::string CommitCheck::line() const {
  switch (kind_) {
    case DatabaseKind::kSqlite:
      return std::string(sqlite_foreign_keys_ ? "As chaves estrangeiras foram verificadas antes do ROLLBACK (PRAGMA "
                                                "foreign_key_check). "
                                              : "") +
             "Só a confirmação (COMMIT) verificaria se o arquivo pode ser gravado: o bloqueio por outra conexão e "
             "o espaço em disco.";
    case DatabaseKind::kPostgres:
      return "As restrições adiadas foram verificadas antes do ROLLBACK (SET CONSTRAINTS ALL IMMEDIATE). Só a "
             "confirmação (COMMIT) verificaria os conflitos com outras sessões no isolamento serializável.";
    case DatabaseKind::kMysql:
      if (galera_)
        return "Este servidor é um nó de um cluster Galera: a certificação da transação pelo cluster acontece só na "
               "confirmação (COMMIT) e não foi testada; ela recusa a importação se outro nó gravar as mesmas linhas "
               "ao mesmo tempo.";
      return "O MySQL verifica as restrições a cada linha; só a confirmação (COMMIT) verificaria a gravação no "
             "disco e no log binário.";
    case DatabaseKind::kSqlServer:
      return "O SQL Server verifica as restrições e os gatilhos a cada linha; só a confirmação (COMMIT) "
             "verificaria a gravação no log de transações.";
    case DatabaseKind::kOracle:
      return "As restrições adiadas (DEFERRABLE) do Oracle só são verificadas na confirmação (COMMIT) e não foram "
             "testadas.";
  }
  return {};
}

// An empty result means the ROLLBACK leaves no counter changed, so no line is shown.
std::string CommitCheck::counters_line(DatabaseKind kind) {
  switch (kind) {
    case DatabaseKind::kPostgres:
      return "As sequências da tabela (colunas serial ou identity) podem ter avançado e não voltam com o ROLLBACK: "
             "os próximos números pulam os do teste.";
    case DatabaseKind::kMysql:
      return "O contador AUTO_INCREMENT da tabela pode ter avançado e não volta com o ROLLBACK: os próximos números "
             "pulam os do teste.";
    case DatabaseKind::kSqlServer:
      return "O contador IDENTITY da tabela pode ter avançado e não volta com o ROLLBACK: os próximos números pulam "
             "os do teste.";
    case DatabaseKind::kOracle:
      return "As sequências da tabela podem ter avançado e não voltam com o ROLLBACK: os próximos números pulam os "
             "do teste.";
    case DatabaseKind::kSqlite:
      // AUTOINCREMENT keeps its counter in a table, which the ROLLBACK takes back with the rows.
      return {};
  }
  return {};
}
