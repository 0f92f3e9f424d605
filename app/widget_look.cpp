/*
 * Defines the widget look helpers with Qt calls alone, so each one only sets or reads the widget
 * it is given.
 */
#include "app/widget_look.h"

#include <QFontMetrics>
#include <QPalette>

#include "common/text.h"

namespace look {

QLabel* plain_label(const QString& text) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QFont arial(int points, bool bold) {
  return QFont(QStringLiteral("Arial"), points, bold ? QFont::Bold : QFont::Normal);
}

void set_text_colour(QWidget* widget, const QString& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, QColor(colour));
  palette.setColor(QPalette::Text, QColor(colour));
  widget->setPalette(palette);
}

void set_button_colours(QWidget* button, const QString& background, const QString& foreground,
                        const QString& disabled_foreground) {
  const QColor face(background);
  // The border and the pressed face share one colour, the face darkened by QColor::darker(130),
  // which divides its value by 1.3: a white face #ffffff gives about #c4c4c4.
  button->setStyleSheet(
      QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3;"
                     " border-radius: 3px; padding: 4px 12px; }"
                     " QPushButton:pressed { background-color: %3; }"
                     " QPushButton:disabled { color: %4; }")
          .arg(face.name(), QColor(foreground).name(), face.darker(130).name(), QColor(disabled_foreground).name()));
}

int chars_width(const QWidget* widget, int chars, int extra) {
  // Counts the advance of the glyph '0' in the widget's current font. With an advance of 7 pixels,
  // 10 chars and extra 4, the result is 74.
  return QFontMetrics(widget->font()).horizontalAdvance(QLatin1Char('0')) * chars + extra;
}

QString shown_name(std::string_view name) { return QString::fromStdString(text::printable(name)); }

}  // namespace look
