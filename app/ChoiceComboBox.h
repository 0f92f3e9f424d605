#pragma once
// A read-only drop-down of a mapping line. Its size is given, not measured: QComboBox would otherwise
// measure its items or build its popup per line, which costs seconds for a thousand lines sharing a
// thousand options. It leaves the mouse wheel to the scrolled area, so scrolling never changes a choice.
// Owned by its Qt parent, the mapping view's grid.
#include <QSize>
#include <QWidget>

#include "app/WheelIgnoringComboBox.h"

class ChoiceComboBox : public WheelIgnoringComboBox {
  Q_OBJECT

 public:
  ChoiceComboBox(QSize size_hint, QWidget* parent = nullptr) : WheelIgnoringComboBox(parent), size_hint_(size_hint) {}

  QSize sizeHint() const override { return size_hint_; }
  QSize minimumSizeHint() const override { return size_hint_; }

  // The size of a read-only drop-down `chars` characters wide in the application's style and font.
  static QSize size_for_chars(int chars);

 private:
  QSize size_hint_;
};
