#pragma once
// Builds the mapping view of one table against one file: a title, headings and one grid line per table
// column with a drop-down of the file's columns and, beside it, a sample value of the chosen column. The
// caller owns the returned widget; the drop-downs share one options model owned by that widget, and their
// choices are bound into the caller's MappingVars.
// Lower-case name: one free function and its argument, no class to name the file after.
#include <QScrollArea>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MappingVars.h"
#include "common/Rows.h"
#include "db/access/TableStructure.h"

// What one view shows: the file's base name, the table, the database kind, the empty-values option at
// build time, the two sides to pair, and whether to warn of a CSV file that looks separated by ";" or that
// ends inside quotes.
struct MappingViewContent {
  std::string file_name;
  std::string table;
  std::string db_type;
  bool empty_as_none = true;
  const std::vector<std::string>& headers;
  const std::vector<Column>& columns;
  bool semicolon_csv = false;
  // The line of the quote that a CSV file ends inside (FileContents::unclosed_quote_line).
  std::optional<uint64_t> unclosed_quote_line = std::nullopt;
  // The file's rows, from which each line's sample value is taken; none without them.
  const Rows* rows = nullptr;
};

// The prefix of a line drop-down's accessible description, before the line's sample value.
inline constexpr const char* kSampleDescription = "Exemplo no arquivo: ";

// The title's warning line for a CSV file whose one header holds ";" (FileImporter::semicolon_separated_csv).
inline constexpr const char* kSemicolonCsvWarning =
    "Atenção: a primeira linha do arquivo tem \";\" e nenhuma \",\". Arquivos .csv são separados apenas por "
    "vírgulas; o mesmo arquivo com a extensão .txt é separado por \";\".";

// The title's warning line for a CSV file that ends inside quotes opened on `line`: the rest of the file
// after them is one value.
std::string unclosed_quote_warning(uint64_t line);

// Builds the view (title, headings, lines) without a parent and without showing it, so no relayout runs
// per line; fills `vars` with every column's proposal, bound to its drop-down. Each line's sample (the first
// value of the chosen column that is not empty, sample_text) is drawn beside its drop-down in
// look::kSecondaryColour and given to screen readers as the drop-down's accessible description, after
// kSampleDescription; both follow the choice, and "(Ignorar)" has none. The benchmark calls this directly
// with its own headers, columns and rows.
std::unique_ptr<QWidget> build_mapping_view(const MappingViewContent& content, MappingVars& vars);

// Keeps the view's column headings in sight while its lines scroll in `area` (PinnedHeadings, a child of the
// view). The view must already be inside `area`.
void keep_headings_in_view(QWidget& view, QScrollArea& area);
