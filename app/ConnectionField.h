#pragma once
// The connection field: a line edit that draws the password of a server text as a fixed mask while it
// does not have the keyboard focus, and shows the text exactly as typed while it has. The text that is
// held and connected with never changes; what is drawn (and read by screen readers) does. Owned by its
// Qt parent.
#include <QFocusEvent>
#include <QLineEdit>

class ConnectionField : public QLineEdit {
  Q_OBJECT

 public:
  // The same for every length of password.
  static constexpr const char* kShownMask = "••••••";

  explicit ConnectionField(const QString& text, QWidget* parent = nullptr);

  // The text as typed or set, whether or not it is drawn masked.
  QString connection_text() const { return text_; }

  // The text as drawn without the focus: the password found by the boxes' mask replaced by kShownMask;
  // an SQLite path or a text without a password as it is.
  static QString masked(const QString& text);

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void take_text(const QString& shown);
  void draw(const QString& shown);

  QString text_;
  bool drawing_ = false;
};
