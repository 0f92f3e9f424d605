#pragma once
// The program's one window: the layout, the state of the work in progress and the user's actions
// (browse, connect, pick a table, choose a file, map, import). Every widget is owned by its Qt parent; the
// window owns its Dialogs, the last DatabaseInspector, the file's rows and the mapping choices.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ActionProgress.h"
#include "app/ConnectionField.h"
#include "app/Dialogs.h"
#include "app/MappingVars.h"
#include "app/PausingDialogs.h"
#include "app/VerticalScrolledFrame.h"
#include "app/rules/WindowChoices.h"
#include "common/Rows.h"
#include "db/DatabaseInspector.h"
#include "db/access/DatabaseKind.h"
#include "db/FieldMapping.h"
#include "db/ImportRequest.h"
#include "db/access/ConnectDeadline.h"
#include "db/access/TableStructure.h"

inline constexpr const char* kWindowTitle = "Migração Multi-Banco - https://migracao-multibanco.example";

class MultiDatabaseApp : public QWidget {
  Q_OBJECT

 public:
  // The production window: QMessageBox boxes and QFileDialog dialogs.
  MultiDatabaseApp();
  // A window whose boxes and file dialogs go through `dialogs`.
  explicit MultiDatabaseApp(std::unique_ptr<Dialogs> dialogs);
  ~MultiDatabaseApp() override;

  // The actions, as the controls run them.
  void browse_database();
  void connect_database();
  void on_table_select();
  void select_file();
  void show_mapping_fields();
  void auto_map_fields();
  void import_data();
  // The same import ending in ROLLBACK: its box "Resultado do Teste" says what the import would do, and
  // nothing is written (ImportMode::kTest).
  void test_import();

  // The choices that are paired with a file column, in the table's column order.
  FieldMapping get_field_mapping() const;

  // How long an import's COMMIT is waited for before its Cancel becomes "Parar de esperar" (kHoldPatience
  // unless set; the tests shorten it).
  void set_hold_patience(std::chrono::milliseconds patience) { hold_patience_ = patience; }
  // How long an action runs before its progress window shows, and how often it runs the event loop
  // (ActionProgress::kShowAfter and kPumpEvery unless set; the tests shorten both so that small files show it).
  void set_progress_pace(std::chrono::milliseconds show_after, std::chrono::milliseconds pump_every) {
    show_progress_after_ = show_after;
    pump_every_ = pump_every;
  }

  // The values bound to widgets. The connection text is the one typed, also while the field draws it masked.
  QString connection_var() const { return connection_entry->connection_text(); }
  // The drop-down's shown text, also when it names a table that its list no longer holds.
  QString table_var() const;
  bool empty_as_none_var() const { return empty_as_none_check->isChecked(); }

 private:
  // The chosen table and file and the rules after each step; declared before current_table and filename,
  // which read it.
  WindowChoices choices_;

 public:
  // State of the work in progress. db_connection and db_type are those of the last successful connect;
  // current_table and filename are empty until chosen, and only the window's steps change them.
  std::optional<std::string> db_connection;
  std::optional<DatabaseKind> db_type;
  TableStructure tables;
  std::unique_ptr<DatabaseInspector> inspector;
  const std::string& current_table = choices_.table();
  const std::string& filename = choices_.file();
  std::vector<std::string> file_headers;
  std::optional<Rows> file_data;
  // The line of the quote that the CSV file read ends inside, if it does.
  std::optional<uint64_t> file_unclosed_quote_line;
  MappingVars mapping_vars;
  // How long each connect of the actions waits for a server that took the connection and does not answer.
  std::chrono::seconds connect_limit = kDefaultConnectLimit;

  // Widgets the actions touch (owned by the window through their parents).
  ConnectionField* connection_entry = nullptr;
  QPushButton* browse_button = nullptr;
  QPushButton* connect_button = nullptr;
  QLabel* db_info_label = nullptr;
  QComboBox* table_combo = nullptr;
  QPushButton* select_file_button = nullptr;
  QLabel* file_label = nullptr;
  QPushButton* auto_map_button = nullptr;
  QCheckBox* empty_as_none_check = nullptr;
  VerticalScrolledFrame* scroll_frame = nullptr;
  QPushButton* import_button = nullptr;
  // Beside the import button, enabled with it.
  QPushButton* test_import_button = nullptr;

 private:
  void load_icon();
  void set_geometry();
  void create_widgets();
  QWidget* create_database_frame();
  QWidget* create_selection_row();
  QWidget* create_button_frame();
  void wire_controls();
  // Runs one action from a control with its ActionProgress (busy cursor, the window's input dropped, the
  // progress window after a while), then drops the input queued while it ran.
  void run_action(const std::function<void()>& action);
  // The running action's progress, or the null one when an action is called directly.
  Progress& progress();
  void set_tab_order();

  // Fills the table list with `names`, selecting and keeping shown what the connect rule answered.
  void replace_table_list(const std::vector<std::string>& names, const WindowChoices::TableList& shown);
  void show_table_name_to_readers();
  // The name of the table the drop-down shows, as the catalog gave it.
  std::string shown_table() const;
  void clear_mapping_area();
  void show_file_name(const QString& text, const QString& colour, const QString& tooltip = {});
  // The import or its test, as the two buttons run them.
  void run_import(ImportMode mode);

  std::unique_ptr<Dialogs> owned_dialogs_;
  // Every box and file dialog of the actions goes through here.
  PausingDialogs dialogs_;
  ActionProgress* progress_ = nullptr;
  std::chrono::milliseconds hold_patience_ = kHoldPatience;
  std::chrono::milliseconds show_progress_after_ = ActionProgress::kShowAfter;
  std::chrono::milliseconds pump_every_ = ActionProgress::kPumpEvery;
  QString file_label_text_;
  QString file_label_colour_;
  QWidget* mapping_view_ = nullptr;
};
