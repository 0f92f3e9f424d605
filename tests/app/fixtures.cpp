/*
 * Holds fixtures for the window tests. SQLite files are run or queried through sqlite3_exec, each
 * call opening and closing its own connection through a handle that closes itself. The Qt helpers
 * cover combo texts, contrast from relative luminance, the painted background behind a widget, a
 * sample window mapped to a file, buttons too narrow for their text, combo choice, accessibility
 * text and keyboard focus. No state is kept between calls.
 */
#include "fixtures.h"

#include "AppHarness.h"

#include <QAbstractButton>
#include <QTest>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "common/file_names.h"

namespace {

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Db = std::unique_ptr<sqlite3, DbCloser>;

// The handle is wrapped before rc is checked. sqlite3_open can return a handle even when it fails,
// and the deleter then closes it as the exception leaves.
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
    // SQLite may give no message, in which case "?" stands in. Its message is freed with
    // sqlite3_free before the exception is thrown.
    std::string message = error ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + message);
  }
}

std::vector<std::vector<std::string>> sqlite_rows(const std::filesystem::path& path, const std::string& sql) {
  Db db = open_db(path);
  std::vector<std::vector<std::string>> rows;
  // A lambda without captures converts to SQLite's C callback, which is called once per row. A
  // null column becomes the text NULL, and returning 0 lets the query go on.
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

namespace {

double luminance(const QColor& colour) {
  // Linearises one sRGB channel in 0..1. White has luminance 1 and black 0, so their contrast is
  // (1 + 0.05) / (0 + 0.05) = 21.
  const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

}  // namespace

double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor painted_background(const QWidget* widget) {
  while (!widget->autoFillBackground() && !widget->isWindow()) widget = widget->parentWidget();
  return widget->palette().color(widget->backgroundRole());
}

void map_sample_sqlite(AppHarness& app) {
  sqlite_exec(app / "loja.db", "CREATE TABLE clientes (nome TEXT, cidade TEXT); CREATE TABLE vendas (valor TEXT)");
  app.connect_to((app / "loja.db").string());
  app.pick_table("clientes");
  app.choose_file("clientes.csv", "cidade,nome\nBelém,Ana\n");
  if (QComboBox* city = app.choice_combo("cidade")) city->setCurrentIndex(0);
}

QStringList cut_buttons(const QWidget* root) {
  QList<const QAbstractButton*> buttons;
  for (const QAbstractButton* button : root->findChildren<QAbstractButton*>()) buttons.append(button);
  // findChildren leaves out root itself, so root is added when it is a button.
  if (const auto* itself = qobject_cast<const QAbstractButton*>(root)) buttons.append(itself);
  QStringList cut;
  for (const QAbstractButton* button : buttons)
    if (button->isVisible() && !button->text().isEmpty() && button->width() < button->sizeHint().width())
      cut.append(button->text() + QStringLiteral(" (") + QString::number(button->width()) + QStringLiteral(" < ") +
                 QString::number(button->sizeHint().width()) + QStringLiteral(")"));
  return cut;
}

void pick_choice(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  QVERIFY2(index >= 0, qPrintable(text));
  combo->setCurrentIndex(index);
}

QString accessible_text(QWidget* widget, QAccessible::Text kind) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  return iface ? iface->text(kind) : QString();
}

void focus(QWidget* widget) {
  // Focus only sticks inside the active window, so the window is activated and awaited first.
  // QTRY_VERIFY then polls until the focus arrives or times out.
  widget->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(widget->window()));
  widget->setFocus(Qt::OtherFocusReason);
  QTRY_VERIFY(widget->hasFocus());
}
