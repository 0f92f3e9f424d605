#pragma once
// The window of a window test: built on ScriptedDialogs inside a scratch working directory, with the steps a
// user takes (connect, pick a table, choose a file) and the mapping view's widgets to look at.
// The harness owns the scratch folder and the window; the window owns the dialogs.
#include <QComboBox>
#include <QLabel>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MultiDatabaseApp.h"
#include "ScriptedDialogs.h"
#include "tests/support/test_env.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScopedWorkingDir.h"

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
