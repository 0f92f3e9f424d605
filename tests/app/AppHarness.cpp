/*
 * Drives the real window the way a user would, inside a scratch working directory that holds a
 * "dados" folder. Each step sets a widget's state and then clicks or emits the signal a user's
 * action would produce, so the window's own handlers run. File choices are answered from the
 * ScriptedDialogs queue. The constructor relies on member order: the scratch folder, then the
 * working-directory switch, then the window.
 */
#include "AppHarness.h"

#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "common/file_names.h"

AppHarness::AppHarness() : cwd_(dir_.path()) {
  std::filesystem::create_directory(dir_ / "dados");
  // The icon keeps the window quiet on standard output.
  std::filesystem::copy_file(std::string(MMB_SOURCE_DIR) + "/app/icone.png", dir_ / "icone.png");
  // The raw pointer is taken before ownership moves into the window, so dialogs_ stays valid only
  // while window_ lives.
  auto dialogs = std::make_unique<ScriptedDialogs>();
  dialogs_ = dialogs.get();
  window_ = std::make_unique<MultiDatabaseApp>(std::move(dialogs));
  window_->show();
}

// The window is destroyed first, before the working directory is restored and the scratch folder
// is removed.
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
  // setCurrentIndex alone does not emit activated, so the signal is emitted by hand to run the
  // window's pick handler.
  emit combo->activated(index);
}

void AppHarness::choose_file(const std::string& name, const std::string& bytes) {
  write_file(dir_ / name, bytes);
  choose_path(dir_ / name);
}

void AppHarness::choose_path(const std::filesystem::path& path) {
  // The queued answer is taken by the file dialog that the click opens.
  dialogs_->file_answers.push_back(utf8_of(path));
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
