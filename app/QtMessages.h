#pragma once
// The Qt side of Messages: modal QMessageBox boxes on a parent widget.
// Holds a non-owning pointer to the parent, which must outlive it.
#include <QWidget>

#include "common/Messages.h"

class QtMessages : public Messages {
 public:
  explicit QtMessages(QWidget* parent) : parent_(parent) {}
  void show_error(const std::string& text) override;
  // The details go to QMessageBox::setDetailedText: a button opens them in a read-only text area.
  void show_info(const std::string& title, const std::string& text, const std::string& details) override;

 private:
  QWidget* parent_;
};
