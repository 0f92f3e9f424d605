#pragma once
// The window's only way to talk to the user outside its own widgets: the two boxes of Messages plus a
// file-open dialog. Production code uses QtDialogs; tests script the answers and record every box.
#include <optional>
#include <string>
#include <vector>

#include "common/Messages.h"

// One entry of a file dialog's type list, e.g. {"Arquivos Excel", "*.xlsx"}.
struct FileFilter {
  std::string description;
  std::string pattern;
  bool operator==(const FileFilter&) const = default;
};

class Dialogs : public Messages {
 public:
  // Shows a modal file-open dialog with the filters in the given order; the chosen path (UTF-8), or
  // nothing when the user cancels.
  virtual std::optional<std::string> get_open_file_name(const std::string& title,
                                                        const std::vector<FileFilter>& filters) = 0;
};
