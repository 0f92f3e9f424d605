#pragma once
// Keeps a grid's heading row in sight while its lines scroll: copies of the heading labels, drawn over the top
// of the scroll area's visible part once the row itself has scrolled above it. A child of the view, so it goes
// with the view; its copies are its children.
#include <QLabel>
#include <QList>
#include <QScrollArea>
#include <QWidget>

class PinnedHeadings : public QWidget {
  Q_OBJECT

 public:
  // `headings` are the row's labels, children of `view`, which lies inside `area`.
  PinnedHeadings(QWidget* view, const QList<QLabel*>& headings, QScrollArea* area);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Shows the copies at the visible top, each above its heading's column, or hides them while the row is seen.
  void follow();

  QWidget* view_;
  QScrollArea* area_;
  QList<QLabel*> headings_;
  QList<QLabel*> copies_;
};
