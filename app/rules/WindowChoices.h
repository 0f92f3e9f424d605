#pragma once
// The window's choices (the table and the file) and the rules that follow each step of the user: what the
// table list shows after a connect and when the mapping view is built again. No Qt; the window owns one,
// tells it each step and draws what it answers.
#include <optional>
#include <string>
#include <vector>

#include "common/Rows.h"

class WindowChoices {
 public:
  // What the last finished read of the file gave: no rows (it failed), a header alone, or rows.
  enum class FileRows { kFailed, kEmpty, kSome };
  static FileRows rows_of(const std::optional<Rows>& rows);

  // The table list after a connect: the index of its item to select (-1 for none) and the name it keeps
  // shown as its placeholder (empty for none).
  struct TableList {
    int selected = -1;
    std::string placeholder;
    bool operator==(const TableList&) const = default;
  };
  struct AfterConnect {
    TableList list;
    bool build_view = false;
  };

  // The chosen table, empty until one is picked.
  const std::string& table() const { return table_; }
  // The file whose rows the window holds, or the one being read; empty until one is chosen.
  const std::string& file() const { return file_; }
  // The table name shown as the list's placeholder, empty when the list selects an item or shows nothing.
  const std::string& placeholder() const { return placeholder_; }

  // The connect rule. The table list becomes `names`, and the table it showed (`shown`, its selected item or
  // its placeholder) stays shown: selected again when `names` holds it (the first such item), else kept as
  // the placeholder, so a choice is never silently replaced by another table. The chosen table stays chosen
  // even when the new list lacks it. The mapping view is built again when a file that gave rows and a
  // chosen table are both there.
  AfterConnect connected(const std::vector<std::string>& names, const std::string& shown);

  // The table rule. The table the list shows becomes the chosen one, also when it was already chosen (the
  // view is built anew, the choices made in it dropped), and no name is kept as the placeholder. The mapping
  // view is built again when a file that gave rows is there.
  bool table_chosen(const std::string& shown);

  // A read of `path` begins: it is the file while it is read.
  void file_opening(const std::string& path);
  // The read was cancelled: the file before it is the file again, and nothing else changes.
  void file_read_cancelled();
  // The file rule. The read ended with `rows`. The mapping view is built again when a table is chosen and the
  // read did not fail; a file holding only its header builds it too, so its columns can be mapped.
  bool file_read(FileRows rows);

 private:
  bool file_gave_rows() const { return !file_.empty() && rows_ == FileRows::kSome; }

  std::string table_;
  std::string placeholder_;
  std::string file_;
  std::string file_before_;
  FileRows rows_ = FileRows::kEmpty;
};
