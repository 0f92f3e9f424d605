#include "app/VerticalScrolledFrame.h"

#include <QScrollBar>

VerticalScrolledFrame::VerticalScrolledFrame(QWidget* parent)
    : QScrollArea(parent), interior(new QWidget), interior_layout_(new QVBoxLayout(interior)) {
  setFrameShape(QFrame::NoFrame);
  // Not a Tab stop: Tab goes from the check box to the first drop-down inside, which the area scrolls into view.
  setFocusPolicy(Qt::NoFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  interior_layout_->setContentsMargins(0, 0, 0, 0);
  interior_layout_->setSpacing(0);
  interior_layout_->addStretch(1);
  // Resizable: the interior takes the visible width, and its own height when that is larger.
  setWidgetResizable(true);
  setWidget(interior);
  horizontalScrollBar()->setValue(0);
  verticalScrollBar()->setValue(0);
}

QSize VerticalScrolledFrame::sizeHint() const {
  const QSize inner = interior->sizeHint();
  const int bar = verticalScrollBar()->sizeHint().width();
  const int frame = 2 * frameWidth();
  return {inner.width() + bar + frame, QScrollArea::sizeHint().height()};
}
