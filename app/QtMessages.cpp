#include "app/QtMessages.h"

#include <QMessageBox>

void QtMessages::show_error(const std::string& text) {
  QMessageBox::critical(parent_, QStringLiteral("Erro"), QString::fromStdString(text));
}

void QtMessages::show_info(const std::string& title, const std::string& text) {
  QMessageBox::information(parent_, QString::fromStdString(title), QString::fromStdString(text));
}
