#pragma once
// The production Dialogs: QMessageBox boxes (through QtMessages) and QFileDialog::getOpenFileName.
// Holds a non-owning pointer to the parent widget, which must outlive it.
#include <QWidget>

#include "app/Dialogs.h"
#include "app/QtMessages.h"

class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent) : parent_(parent), messages_(parent) {}

  void show_error(const std::string& text) override { messages_.show_error(text); }
  void show_info(const std::string& title, const std::string& text, const std::string& details) override {
    messages_.show_info(title, text, details);
  }
  std::optional<std::string> get_open_file_name(const std::string& title,
                                                const std::vector<FileFilter>& filters) override;

  // The filters in QFileDialog's form: "description (pattern)" joined by ";;".
  static QString filter_string(const std::vector<FileFilter>& filters);

 private:
  QWidget* parent_;
  QtMessages messages_;
};
