#pragma once
// Where the parts of a workbook's active sheet are: the package relationships lead to the workbook part,
// its workbook view names the active tab, and the workbook relationships lead to the sheet, the shared
// strings and the styles. A plain value; read_workbook_layout owns nothing after it returns.
// Lower-case name: free functions, no class to name the file after.
#include <optional>
#include <string>

#include "files/XlsxArchive.h"

struct WorkbookLayout {
  std::string sheet_name;
  std::string sheet_part;
  std::optional<std::string> shared_strings_part;
  std::optional<std::string> styles_part;
  bool date1904 = false;
};

// Throws XlsxError when a part the layout needs is missing or names nothing; reports the parts it reads to
// `progress`, whose cancel throws OperationCancelled.
WorkbookLayout read_workbook_layout(const XlsxArchive& archive, Progress& progress = Progress::none());

// The part a relationship target names, seen from the part `source` (both without a leading "/").
std::string resolve_target(const std::string& source, const std::string& target);
