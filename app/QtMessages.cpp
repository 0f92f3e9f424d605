#include "app/QtMessages.h"

#include <QMessageBox>
#include <QTextEdit>

namespace {

// Lines of a long list that the details area shows without scrolling (QMessageBox's own shows about 7).
constexpr int kDetailLines = 20;

void show_details(QMessageBox& box, const std::string& details) {
  box.setDetailedText(QString::fromStdString(details));
  if (auto* area = box.findChild<QTextEdit*>()) {
    const int frame = 2 * area->frameWidth() + area->document()->documentMargin() * 2;
    area->setMinimumHeight(area->fontMetrics().lineSpacing() * kDetailLines + static_cast<int>(frame));
  }
}

// QMessageBox would take a text that looks like markup (a client's "<table>" or a path with "&lt;") for rich
// text; the boxes show their texts as written. The details, when there are any, sit behind the box's
// details button in a plain text area.
void show_box(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& text,
              const std::string& details) {
  QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  if (!details.empty()) show_details(box, details);
  box.exec();
}

}  // namespace

void QtMessages::show_error(const std::string& text) { show_box(parent_, QMessageBox::Critical, "Erro", text, {}); }

void QtMessages::show_info(const std::string& title, const std::string& text, const std::string& details) {
  show_box(parent_, QMessageBox::Information, title, text, details);
}
