#include "fixtures.h"

#include "AppHarness.h"

#include <sqlite3.h>

#include "common/file_names.h"

#include <memory>
#include <stdexcept>

namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

Db open_db(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open(utf8_of(path).c_str(), &raw);
  Db db(raw);
  if (rc != SQLITE_OK) throw std::runtime_error("sqlite3_open " + path.string());
  return db;
}

}  // namespace

void sqlite_exec(const std::filesystem::path& path, const std::string& sql) {
  Db db = open_db(path);
  char* error = nullptr;
  if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + message);
  }
}

std::vector<std::vector<std::string>> sqlite_rows(const std::filesystem::path& path, const std::string& sql) {
  Db db = open_db(path);
  std::vector<std::vector<std::string>> rows;
  auto collect = [](void* out, int n, char** values, char**) {
    auto& rows = *static_cast<std::vector<std::vector<std::string>>*>(out);
    rows.emplace_back();
    for (int i = 0; i < n; ++i) rows.back().push_back(values[i] ? values[i] : "NULL");
    return 0;
  };
  char* error = nullptr;
  if (sqlite3_exec(db.get(), sql.c_str(), collect, &rows, &error) != SQLITE_OK) {
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + message);
  }
  return rows;
}

QStringList combo_items(const QComboBox* combo) {
  QStringList out;
  for (int i = 0; i < combo->count(); ++i) out << combo->itemText(i);
  return out;
}

void map_sample_sqlite(AppHarness& app) {
  sqlite_exec(app / "loja.db", "CREATE TABLE clientes (nome TEXT, cidade TEXT); CREATE TABLE vendas (valor TEXT)");
  app.connect_to((app / "loja.db").string());
  app.pick_table("clientes");
  app.choose_file("clientes.csv", "cidade,nome\nBelém,Ana\n");
  if (QComboBox* city = app.choice_combo("cidade")) city->setCurrentIndex(0);
}
