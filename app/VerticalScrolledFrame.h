#pragma once
// A frame that scrolls its content vertically: a QScrollArea whose widget is `interior`, kept as wide as
// the visible area, with a vertical scroll bar and none across. `interior` is owned by the scroll area;
// callers fill its layout and own nothing.
#include <QScrollArea>
#include <QVBoxLayout>

class VerticalScrolledFrame : public QScrollArea {
  Q_OBJECT

 public:
  explicit VerticalScrolledFrame(QWidget* parent = nullptr);

  // The content goes here, stacked from the top-left corner.
  QWidget* interior;
  QVBoxLayout* interior_layout() const { return interior_layout_; }

  // Asks for the interior's own width, so that a wide mapping view widens the window's request.
  QSize sizeHint() const override;

 private:
  QVBoxLayout* interior_layout_;
};
