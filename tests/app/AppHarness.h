#pragma once
// What the window tests share: scripted dialogs that record every box and answer file dialogs from a
// queue, a window built on them inside a scratch working directory, and tiny SQLite fixtures.
// The harness owns the scratch folder and the window; the window owns the dialogs.
#include <QComboBox>
#include <QLabel>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "app/MultiDatabaseApp.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/TestEnv.h"

struct FileRequest {
  std::string title;
  std::vector<FileFilter> filters;
};

class ScriptedDialogs : public Dialogs {
 public:
  void show_error(const std::string& text) override { record({"Erro", text}); }
  void show_info(const std::string& title, const std::string& text, const std::string& details) override {
    record({title, text, details});
  }
  // Answers from file_answers in order; an unexpected dialog is recorded and cancelled.
  std::optional<std::string> get_open_file_name(const std::string& title,
                                                const std::vector<FileFilter>& filters) override;

  std::vector<RecordedBox> boxes;
  std::vector<FileRequest> file_requests;
  std::deque<std::optional<std::string>> file_answers;
  // Called after each box is recorded, while the action that showed it is still running.
  std::function<void(const RecordedBox&)> on_box;

 private:
  void record(RecordedBox box);
};

class AppHarness {
 public:
  // A scratch working directory holding a "dados" folder, and a window on scripted dialogs.
  AppHarness();
  ~AppHarness();

  MultiDatabaseApp& window() { return *window_; }
  ScriptedDialogs& dialogs() { return *dialogs_; }
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

  // Types the connection text and presses "Conectar".
  void connect_to(const std::string& text);
  // Picks the named table from the drop-down's list as a user would; fails the test when it is absent.
  void pick_table(const std::string& name);
  // Writes `bytes` to `name` in the scratch folder and chooses it with "Selecionar Arquivo".
  void choose_file(const std::string& name, const std::string& bytes);
  // Chooses an existing path with "Selecionar Arquivo".
  void choose_path(const std::filesystem::path& path);

  // The drop-down of the mapping line of `column`, or null.
  QComboBox* choice_combo(const std::string& column);
  // The texts of the mapping view's labels in grid order, or empty when the area is empty.
  QLabel* mapping_title();

 private:
  TempDir dir_;
  ScopedWorkingDir cwd_;
  ScriptedDialogs* dialogs_;
  std::unique_ptr<MultiDatabaseApp> window_;
};

// Runs SQL statements on an SQLite file, creating it when missing; throws on failure.
void sqlite_exec(const std::filesystem::path& db, const std::string& sql);
// Rows of a query as texts, "NULL" for a null value.
std::vector<std::vector<std::string>> sqlite_rows(const std::filesystem::path& db, const std::string& sql);

// The texts of a combo's list.
QStringList combo_items(const QComboBox* combo);
