// A run of the window from end to end, for the Windows build under Wine (scripts/smoke-windows): it connects
// to SQLite (the example database), PostgreSQL and MariaDB, imports the example CSV and XLSX into each
// table clientes as a user would (connect, pick the table, choose the file, import), and compares the
// tables: the three must hold the same rows, the CSV's and then the XLSX's.
//   mmb-smoke FOLDER POSTGRES_URL MARIADB_URL
// FOLDER holds exemplo.db, clientes.csv and clientes.xlsx (its name may hold any letter); the servers'
// table clientes is made anew. Prints one line per import and the comparison; exits 0 when all matched.
#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "app/MultiDatabaseApp.h"
#include "app/qt_translations.h"
#include "db/access/SocketSystem.h"
#include "db/access/open_database.h"

namespace {

// Answers the file dialog with the file of the moment and records every box.
class ScriptedDialogs : public Dialogs {
 public:
  void show_error(const std::string& text) override { boxes.push_back("Erro: " + text); }
  void show_info(const std::string& title, const std::string& text, const std::string& details) override {
    boxes.push_back(title + ": " + text + (details.empty() ? "" : " (" + details + ")"));
  }
  std::optional<std::string> get_open_file_name(const std::string&, const std::vector<FileFilter>&) override {
    return file;
  }
  std::string file;
  std::vector<std::string> boxes;
};

struct Target {
  DatabaseKind kind;
  std::string connection;
};

constexpr const char* kColumns = "nome, cidade, nascimento, saldo, observacao";

// A cell as text that reads alike in the three databases: numbers without trailing zeros (NUMERIC(10,2)
// reads 89.90 on the servers and 89.9 in SQLite), a date without the midnight that SQLite keeps of a
// workbook's date cell (a DATE column on the servers drops it), NULL as a mark of its own.
std::string comparable(const std::optional<std::string>& cell) {
  if (!cell) return "<NULL>";
  std::string text = *cell;
  if (text.size() == 19 && text.ends_with(" 00:00:00")) text.resize(10);
  const bool number = !text.empty() && text.find_first_not_of("-0123456789.") == std::string::npos;
  if (number && text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

std::vector<std::string> table_rows(const Target& target) {
  std::vector<std::string> rows;
  for (const auto& row : open_database(target.kind, target.connection)
                             ->query(std::string("SELECT ") + kColumns + " FROM clientes ORDER BY id")) {
    std::string line;
    for (const auto& cell : row) line += comparable(cell) + " | ";
    rows.push_back(line);
  }
  return rows;
}

void make_table(const Target& target) {
  auto connection = open_database(target.kind, target.connection);
  connection->execute("DROP TABLE IF EXISTS clientes");
  const char* id =
      target.kind == DatabaseKind::kPostgres ? "id SERIAL PRIMARY KEY" : "id INTEGER AUTO_INCREMENT PRIMARY KEY";
  connection->execute(std::string("CREATE TABLE clientes (") + id +
                      ", nome VARCHAR(80) NOT NULL, cidade VARCHAR(60), nascimento DATE, saldo NUMERIC(10,2), "
                      "observacao TEXT)");
}

// Connects the window as typed, picks clientes, and imports each file; true when every import ended in its
// summary and nothing else was shown.
bool import_files(const Target& target, const std::vector<std::string>& files) {
  auto owned = std::make_unique<ScriptedDialogs>();
  ScriptedDialogs& dialogs = *owned;
  MultiDatabaseApp window(std::move(owned));
  window.show();
  window.connection_entry->setText(QString::fromStdString(target.connection));
  window.connect_database();
  const int index = window.table_combo->findText(QStringLiteral("clientes"));
  if (index < 0) {
    std::cerr << "smoke: " << display_name(target.kind) << ": a tabela clientes não apareceu\n";
    for (const auto& box : dialogs.boxes) std::cerr << "  " << box << '\n';
    return false;
  }
  window.table_combo->setCurrentIndex(index);
  window.on_table_select();
  bool ok = true;
  for (const std::string& file : files) {
    dialogs.boxes.clear();
    dialogs.file = file;
    window.select_file();
    window.import_data();
    const bool summary = dialogs.boxes.size() == 1 && dialogs.boxes[0].starts_with("Resultado da Importação: ") &&
                         dialogs.boxes[0].find("Linhas com erro") == std::string::npos;
    std::cout << "smoke: " << display_name(target.kind) << " <- " << file << ": "
              << (dialogs.boxes.empty() ? std::string("nenhuma caixa") : dialogs.boxes.back()) << '\n';
    ok = ok && summary;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const SocketSystem sockets;
  QApplication app(argc, argv);
  install_qt_translations(app);
  if (argc != 4) {
    std::cerr << "uso: mmb-smoke PASTA URL_POSTGRESQL URL_MARIADB\n";
    return 2;
  }
  // The folder as UTF-8, whatever the system's code page (Qt reads the command line in UTF-16 on Windows).
  const std::string folder = QApplication::arguments().at(1).toStdString();
  const std::vector<Target> targets = {{DatabaseKind::kSqlite, folder + "/exemplo.db"},
                                       {DatabaseKind::kPostgres, argv[2]},
                                       {DatabaseKind::kMysql, argv[3]}};
  const std::vector<std::string> files = {folder + "/clientes.csv", folder + "/clientes.xlsx"};
  bool ok = true;
  try {
    for (const Target& target : targets) {
      if (target.kind != DatabaseKind::kSqlite) make_table(target);
      ok = import_files(target, files) && ok;
    }
    const std::vector<std::string> expected = table_rows(targets[0]);
    std::cout << "smoke: SQLite tem " << expected.size() << " linhas\n";
    if (expected.empty()) ok = false;
    for (const Target& target : targets) {
      const std::vector<std::string> rows = table_rows(target);
      const bool same = rows == expected;
      std::cout << "smoke: " << display_name(target.kind) << ": " << rows.size() << " linhas, "
                << (same ? "iguais às do SQLite" : "DIFERENTES das do SQLite") << '\n';
      if (!same)
        for (const std::string& row : rows) std::cout << "  " << row << '\n';
      ok = ok && same;
    }
  } catch (const std::exception& e) {
    std::cerr << "smoke: " << e.what() << '\n';
    return EXIT_FAILURE;
  }
  std::cout << (ok ? "smoke: ok\n" : "smoke: FALHOU\n");
  return ok ? EXIT_SUCCESS : EXIT_FAILURE;
}
