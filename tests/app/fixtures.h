#pragma once
// Tiny fixtures of the window tests: an SQLite file made and read with plain SQL, a drop-down's texts, the
// contrast of a text's colour, a window connected and mapped, and the buttons too narrow for their text.
// Stateless. Lower-case name: free functions, no class to name the file after.
#include <QColor>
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
