#pragma once
// The production Dialogs: QMessageBox boxes (through QtMessages) and a modal QFileDialog.
// Holds a non-owning pointer to the parent widget, which must outlive it.
#include <QFileDialog>
#include <QWidget>

#include <memory>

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

  // The dialog get_open_file_name shows, not yet shown: Qt's own widget dialog listing the filters as
  // written, where "*.*" matches every file as it does where that filter comes from (Qt's "*.*" wants a
  // dot in the name, which hides the dotless files an SQLite path may name).
  static std::unique_ptr<QFileDialog> open_file_dialog(QWidget* parent, const std::string& title,
                                                       const std::vector<FileFilter>& filters);

 private:
  QWidget* parent_;
  QtMessages messages_;
};
