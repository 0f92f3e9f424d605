/*
 * Helpers for the app's fonts, colours and widths. The colour helpers copy the widget's palette,
 * set their roles and write it back, so every other role keeps its value.
 */
#include "app/WidgetLook.h"

#include <QFontMetrics>
#include <QPalette>

namespace look {

QFont arial(int points, bool bold) { return QFont(QStringLiteral("Arial"), points, bold ? QFont::Bold : QFont::Normal); }

void set_text_colour(QWidget* widget, const QString& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, QColor(colour));
  palette.setColor(QPalette::Text, QColor(colour));
  widget->setPalette(palette);
}

void set_button_colours(QWidget* button, const QString& background, const QString& foreground) {
  QPalette palette = button->palette();
  palette.setColor(QPalette::Button, QColor(background));
  // Only the active and inactive groups get the text colour, so a disabled button keeps the
  // style's.
  palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(foreground));
  palette.setColor(QPalette::Inactive, QPalette::ButtonText, QColor(foreground));
  button->setPalette(palette);
}

int chars_width(const QWidget* widget, int chars, int extra) {
  // The width of '0' times the count plus the extra: 8 px × 30 + 4 gives 244 px.
  return QFontMetrics(widget->font()).horizontalAdvance(QLatin1Char('0')) * chars + extra;
}

}  // namespace look
