/*
 * Keeps the connection text as typed in text_ and draws either that text or its masked form.
 * take_text records each change that did not come from the field's own drawing. draw sets the
 * shown text with drawing_ raised, so its own textChanged is ignored. Focus in draws the real
 * text, and focus out draws the mask again.
 */
#include "app/ConnectionField.h"

#include "db/DatabaseDetector.h"
#include "db/SecretMask.h"

ConnectionField::ConnectionField(const QString& text, QWidget* parent) : QLineEdit(parent) {
  // Every change of the drawn text that is not the field's own drawing is a new text: typed, pasted or set.
  connect(this, &QLineEdit::textChanged, this, &ConnectionField::take_text);
  // This setText already runs take_text, which fills text_ and draws the mask while the new field
  // has no focus.
  setText(text);
}

QString ConnectionField::masked(const QString& text) {
  const std::string typed = text.toStdString();
  const SecretMask mask(
      DatabaseDetector::names_sqlite_file(typed) ? std::optional(DatabaseKind::kSqlite) : std::nullopt, typed);
  return QString::fromStdString(mask.mask(typed, kShownMask));
}

void ConnectionField::take_text(const QString& shown) {
  if (drawing_) return;
  text_ = shown;
  if (!hasFocus()) draw(masked(text_));
}

void ConnectionField::draw(const QString& shown) {
  if (shown == text()) return;
  drawing_ = true;
  setText(shown);
  drawing_ = false;
}

void ConnectionField::focusInEvent(QFocusEvent* event) {
  draw(text_);
  QLineEdit::focusInEvent(event);
}

void ConnectionField::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  draw(masked(text_));
}
