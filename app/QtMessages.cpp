#include "app/QtMessages.h"

#include <QMessageBox>
#include <QTextEdit>

#include "common/text.h"

namespace {

// Lines of a long list that the details area shows without scrolling (QMessageBox's own shows about 7).
constexpr int kDetailLines = 20;

// A box's text as it is shown: its lines as written, each direction control or zero-width character by its
// code point (text::show_invisible), since one would reorder or hide the words of a name or a message.
QString shown(const std::string& text) { return QString::fromStdString(text::show_invisible(text)); }

void show_details(QMessageBox& box, const std::string& details) {
  box.setDetailedText(shown(details));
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
  QMessageBox box(icon, shown(title), shown(text), QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  if (!details.empty()) show_details(box, details);
  box.exec();
}

}  // namespace

void QtMessages::show_error(const std::string& text) { show_box(parent_, QMessageBox::Critical, "Erro", text, {}); }

void QtMessages::show_info(const std::string& title, const std::string& text, const std::string& details) {
  show_box(parent_, QMessageBox::Information, title, text, details);
}
