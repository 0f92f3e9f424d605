#pragma once
// The two modal boxes through which the core reports to the user: an error box titled "Erro" and an
// information box with a title of the caller's. The window implements it with QMessageBox, tests with a
// recorder; callers hold a reference and never own the implementation.
#include <string>

class Messages {
 public:
  virtual ~Messages() = default;
  // Shows the modal error box titled "Erro" and returns when it is dismissed.
  virtual void show_error(const std::string& text) = 0;
  // Shows a modal information box and returns when it is dismissed. `details`, unless empty, is a longer
  // text, one item per line, that the user can open from the box, select and copy.
  virtual void show_info(const std::string& title, const std::string& text, const std::string& details) = 0;
};
