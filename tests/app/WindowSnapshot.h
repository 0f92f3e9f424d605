#pragma once
// What a user sees of the window, with the state of its last successful connection, taken at one moment,
// so that a test can say the window is as it was after a connect that failed or was cancelled. A plain
// value; the mapping view's title is kept only to compare with, never used.
#include <QColor>
#include <QLabel>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppHarness.h"

struct WindowSnapshot {
  explicit WindowSnapshot(AppHarness& app);

  // The names of the fields that differ from `before`, one per line; empty when none does.
  std::string differences(const WindowSnapshot& before) const;

  QString status;
  QColor status_colour;
  QStringList tables_listed;
  int table_index;
  std::string current_table;
  const QLabel* mapping_title;
  std::vector<std::pair<std::string, std::string>> choices;
  std::optional<std::string> db_connection;
  std::optional<DatabaseKind> db_type;
  bool import_enabled, test_import_enabled, connect_enabled, select_file_enabled;
};
