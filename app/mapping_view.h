#pragma once
// Builds the mapping view of one table against one file: a title, headings and one grid line per table
// column with a drop-down of the file's columns. The caller owns the returned widget; the drop-downs
// share one options model owned by that widget, and their choices are bound into the caller's MappingVars.
#include <QComboBox>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/MappingVars.h"
#include "app/WheelIgnoringComboBox.h"
#include "db/TableStructure.h"

// What one view shows: the file's base name, the table, the database kind, the empty-values option at
// build time, the two sides to pair, and whether to warn of a CSV file that looks separated by ";".
struct MappingViewContent {
  std::string file_name;
  std::string table;
  std::string db_type;
  bool empty_as_none = true;
  const std::vector<std::string>& headers;
  const std::vector<Column>& columns;
  bool semicolon_csv = false;
};

// The title's warning line for a CSV file whose one header holds ";" (FileImporter::semicolon_separated_csv).
inline constexpr const char* kSemicolonCsvWarning =
    "Atenção: a primeira linha do arquivo tem \";\" e nenhuma \",\". Arquivos .csv são separados apenas por "
    "vírgulas; o mesmo arquivo com a extensão .txt é separado por \";\".";

// A read-only drop-down of a mapping line. Its size is given, not measured: QComboBox would otherwise
// measure its items or build its popup per line, which costs seconds for a thousand lines sharing a
// thousand options. It leaves the mouse wheel to the scrolled area, so scrolling never changes a choice.
class ChoiceComboBox : public WheelIgnoringComboBox {
  Q_OBJECT

 public:
  ChoiceComboBox(QSize size_hint, QWidget* parent = nullptr) : WheelIgnoringComboBox(parent), size_hint_(size_hint) {}

  QSize sizeHint() const override { return size_hint_; }
  QSize minimumSizeHint() const override { return size_hint_; }

  // The size of a read-only drop-down `chars` characters wide in the application's style and font.
  static QSize size_for_chars(int chars);

 private:
  QSize size_hint_;
};

// Builds the view (title, headings, lines) without a parent and without showing it, so no relayout runs
// per line; fills `vars` with every column's proposal, bound to its drop-down. The benchmark calls this
// directly with its own headers and columns.
std::unique_ptr<QWidget> build_mapping_view(const MappingViewContent& content, MappingVars& vars);
