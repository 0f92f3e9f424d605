#pragma once
// The column of the mapping view's sample values: beside each line's drop-down, the sample of its choice, in
// the secondary colour (look::kSecondaryColour, the widget's WindowText), and the same text as the
// drop-down's accessible description after kSampleDescription. One widget drawn for all lines, spanning their
// rows of the grid: a label per line would cost a widget, its polish and its text's measuring for each of a
// thousand lines. It draws only the lines in sight and follows each choice as it changes. A child of the
// view, like the drop-downs it watches, which it borrows.
#include <QComboBox>
#include <QPaintEvent>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <vector>

class SampleColumn : public QWidget {
  Q_OBJECT

 public:
  // `samples` holds the sample of each choice in the options' order (the first, "(Ignorar)", empty); wide
  // enough for `chars` characters of the widget's font.
  SampleColumn(std::shared_ptr<const QStringList> samples, int chars, QWidget* parent = nullptr);

  // Adds the next line: the sample of `combo`'s choice, shown and followed from now on.
  void add_line(QComboBox* combo);

  // The sample shown beside line `line`'s drop-down; empty for none.
  QString sample(size_t line) const;
  size_t lines() const { return combos_.size(); }

  QSize sizeHint() const override { return size_hint_; }
  QSize minimumSizeHint() const override { return size_hint_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Tells screen readers the line's sample and redraws the line.
  void choice_changed(size_t line);
  // Where the line's sample is drawn, in this widget's coordinates: beside its drop-down.
  QRect line_rect(size_t line) const;

  std::shared_ptr<const QStringList> samples_;
  std::vector<QPointer<QComboBox>> combos_;
  QSize size_hint_;
};
