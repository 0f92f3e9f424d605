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
#include "db/TableStructure.h"

// What one view shows: the file's base name, the table, the database kind, the empty-values option at
// build time, and the two sides to pair.
struct MappingViewContent {
  std::string file_name;
  std::string table;
  std::string db_type;
  bool empty_as_none = true;
  const std::vector<std::string>& headers;
  const std::vector<Column>& columns;
};

// A read-only drop-down that leaves the mouse wheel to the scrolled area around it, so scrolling the
// view never changes a choice by accident.
class ChoiceComboBox : public QComboBox {
  Q_OBJECT

 public:
  using QComboBox::QComboBox;

 protected:
  void wheelEvent(QWheelEvent* event) override;
};

// Builds the view (title, headings, lines) without a parent and without showing it, so no relayout runs
// per line; fills `vars` with every column's proposal, bound to its drop-down. The benchmark calls this
// directly with its own headers and columns.
std::unique_ptr<QWidget> build_mapping_view(const MappingViewContent& content, MappingVars& vars);
