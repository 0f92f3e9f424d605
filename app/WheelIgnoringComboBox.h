#pragma once
// A read-only drop-down that leaves the mouse wheel to its parent, so scrolling past it never changes the
// choice (QComboBox would move its current item and fire `activated`). Owned by its Qt parent.
#include <QComboBox>
#include <QWheelEvent>

class WheelIgnoringComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit WheelIgnoringComboBox(QWidget* parent = nullptr) : QComboBox(parent) {}

 protected:
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};
