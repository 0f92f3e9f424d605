#pragma once
// Tiny fixtures of the window tests: an SQLite file made and read with plain SQL, a drop-down's texts, the
// contrast of a text's colour, a window connected and mapped, and the buttons too narrow for their text.
// Stateless. Lower-case name: free functions, no class to name the file after.
#include <QColor>
#include <QAccessible>
#include <QComboBox>
#include <QStringList>
#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

// Runs SQL statements on an SQLite file, creating it when missing; throws on failure.
void sqlite_exec(const std::filesystem::path& db, const std::string& sql);
// Rows of a query as texts, "NULL" for a null value.
std::vector<std::vector<std::string>> sqlite_rows(const std::filesystem::path& db, const std::string& sql);

// The texts of a combo's list.
QStringList combo_items(const QComboBox* combo);
// Chooses the item of `combo` that reads `text`; fails the test when it has none.
void pick_choice(QComboBox* combo, const QString& text);
// What a screen reader is told of `widget` as `kind` (its name, its description).
QString accessible_text(QWidget* widget, QAccessible::Text kind);
// Gives `widget` the keyboard focus in its active window; fails the test when it does not take it.
void focus(QWidget* widget);

// The contrast ratio of two colours, from their relative luminance, as the usual readability rule defines
// them (at least 4.5 for small text).
double contrast(const QColor& a, const QColor& b);
// The colour drawn behind a widget: that of the nearest widget, itself or above, that paints its background.
QColor painted_background(const QWidget* widget);

class AppHarness;
// A window in the middle of its work: connected to the SQLite file loja.db (tables clientes and vendas),
// clientes picked, a two-column file read and its mapping view shown with one choice changed by hand.
void map_sample_sqlite(AppHarness& app);

// The texts of the visible buttons in `root` (itself included) narrower than their size hint, the width their
// text and the style's margins need: each would show its text cut.
QStringList cut_buttons(const QWidget* root);
