#include "app/QtMessages.h"

#include <QMessageBox>

void QtMessages::show_error(const std::string& text) {
  QMessageBox::critical(parent_, QStringLiteral("Erro"), QString::fromStdString(text));
}

void QtMessages::show_info(const std::string& title, const std::string& text, const std::string& details) {
  QMessageBox box(QMessageBox::Information, QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::Ok, parent_);
  if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
  box.exec();
}
