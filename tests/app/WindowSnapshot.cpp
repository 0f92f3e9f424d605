/*
 * Reads the window's visible state and its last connection fields from an AppHarness once, in the
 * constructor, and compares two such readings field by field. A test takes one snapshot before an
 * action and one after, then calls differences on the later one with the earlier as argument. An
 * empty result means nothing a user can see, and no connection field, changed.
 */
#include "WindowSnapshot.h"

#include "fixtures.h"

// Every field is filled in the initialiser list, so the snapshot holds the window as it was at
// construction. The combo's texts are copied through combo_items, but mapping_title holds a
// pointer, so it compares which label is shown, not that label's text.
WindowSnapshot::WindowSnapshot(AppHarness& app)
    : status(app.window().db_info_label->text()),
      status_colour(app.window().db_info_label->palette().color(QPalette::WindowText)),
      tables_listed(combo_items(app.window().table_combo)),
      table_index(app.window().table_combo->currentIndex()),
      current_table(app.window().current_table),
      mapping_title(app.mapping_title()),
      choices(app.window().mapping_vars.choices()),
      db_connection(app.window().db_connection),
      db_type(app.window().db_type),
      import_enabled(app.window().import_button->isEnabled()),
      test_import_enabled(app.window().test_import_button->isEnabled()),
      connect_enabled(app.window().connect_button->isEnabled()),
      select_file_enabled(app.window().select_file_button->isEnabled()) {}

std::string WindowSnapshot::differences(const WindowSnapshot& before) const {
  std::string out;
  // Adds a field's name only when it differs, in the order of the calls below. For example, if
  // only the status text and its colour changed, the result is "status line text\nstatus line
  // colour\n".
  auto note = [&out](bool same, const char* name) {
    if (!same) out += std::string(name) + "\n";
  };
  note(status == before.status, "status line text");
  note(status_colour == before.status_colour, "status line colour");
  note(tables_listed == before.tables_listed, "table list");
  note(table_index == before.table_index, "table selection");
  note(current_table == before.current_table, "current_table");
  note(mapping_title == before.mapping_title, "mapping view");
  note(choices == before.choices, "mapping choices");
  note(db_connection == before.db_connection, "db_connection");
  note(db_type == before.db_type, "db_type");
  note(import_enabled == before.import_enabled, "import button");
  note(test_import_enabled == before.test_import_enabled, "test import button");
  note(connect_enabled == before.connect_enabled, "connect button");
  note(select_file_enabled == before.select_file_enabled, "file button");
  return out;
}
