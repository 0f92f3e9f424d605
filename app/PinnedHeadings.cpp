#include "app/PinnedHeadings.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

#include "app/widget_look.h"

namespace {

// Space above and below the copies inside their band.
constexpr int kBandPad = 2;

}  // namespace

PinnedHeadings::PinnedHeadings(QWidget* view, const QList<QLabel*>& headings, QScrollArea* area)
    : QWidget(view), view_(view), area_(area), headings_(headings) {
  // The lines scroll under the band: it paints the view's own background.
  setAutoFillBackground(true);
  for (QLabel* heading : headings_) {
    QLabel* copy = look::plain_label(heading->text());
    copy->setParent(this);
    copy->setFont(heading->font());
    copy->setContentsMargins(heading->contentsMargins());
    copies_ << copy;
    heading->installEventFilter(this);
  }
  view_->installEventFilter(this);
  area_->viewport()->installEventFilter(this);
  connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, &PinnedHeadings::follow);
  follow();
}

bool PinnedHeadings::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Move || event->type() == QEvent::Resize) follow();
  return QWidget::eventFilter(watched, event);
}

void PinnedHeadings::follow() {
  // The top of the visible part, in the view's coordinates.
  const int top = view_->mapFrom(area_->viewport(), QPoint(0, 0)).y();
  const bool row_above = top > headings_.front()->y();
  setVisible(row_above);
  if (!row_above) return;
  int height = 0;
  for (qsizetype i = 0; i < copies_.size(); ++i) {
    copies_[i]->setGeometry(QRect(QPoint(headings_[i]->x(), kBandPad), headings_[i]->size()));
    height = std::max(height, headings_[i]->height());
  }
  setGeometry(0, top, view_->width(), height + 2 * kBandPad);
  raise();
}
