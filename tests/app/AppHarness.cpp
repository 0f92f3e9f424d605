#include "AppHarness.h"

#include <QPushButton>
#include <QTest>

#include <sqlite3.h>

#include <stdexcept>

std::optional<std::string> ScriptedDialogs::get_open_file_name(const std::string& title,
                                                               const std::vector<FileFilter>& filters) {
  file_requests.push_back({title, filters});
  if (file_answers.empty()) return std::nullopt;
  auto answer = file_answers.front();
  file_answers.pop_front();
  return answer;
}

void ScriptedDialogs::record(RecordedBox box) {
  boxes.push_back(box);
  if (on_box) on_box(box);
}

AppHarness::AppHarness() : cwd_(dir_.path()) {
  std::filesystem::create_directory(dir_ / "dados");
  // The icon keeps the window quiet on standard output.
  std::filesystem::copy_file(std::string(MMB_SOURCE_DIR) + "/app/icone.png", dir_ / "icone.png");
  auto dialogs = std::make_unique<ScriptedDialogs>();
  dialogs_ = dialogs.get();
  window_ = std::make_unique<MultiDatabaseApp>(std::move(dialogs));
  window_->show();
}

AppHarness::~AppHarness() { window_.reset(); }

void AppHarness::connect_to(const std::string& text) {
  window_->connection_entry->setText(QString::fromStdString(text));
  QTest::mouseClick(window_->connect_button, Qt::LeftButton);
}

void AppHarness::pick_table(const std::string& name) {
  QComboBox* combo = window_->table_combo;
  const int index = combo->findText(QString::fromStdString(name));
  if (index < 0) throw std::runtime_error("table not in the drop-down: " + name);
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

void AppHarness::choose_file(const std::string& name, const std::string& bytes) {
  write_file(dir_ / name, bytes);
  choose_path(dir_ / name);
}

void AppHarness::choose_path(const std::filesystem::path& path) {
  dialogs_->file_answers.push_back(path.string());
  QTest::mouseClick(window_->select_file_button, Qt::LeftButton);
}

QComboBox* AppHarness::choice_combo(const std::string& column) {
  for (const auto& entry : window_->mapping_vars.entries())
    if (entry.column == column) return entry.combo.data();
  return nullptr;
}

QLabel* AppHarness::mapping_title() {
  return window_->scroll_frame->interior->findChild<QLabel*>(QStringLiteral("mapping_title"));
}

namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

Db open_db(const std::filesystem::path& path) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open(path.c_str(), &raw);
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
