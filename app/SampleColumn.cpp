/*
 * Keeps the borrowed drop-downs in combos_ in the order add_line receives them, and maps each
 * one's current row into the shared samples list, where row 0 is "(Ignorar)" and row i + 1 is
 * header i. A choice change refreshes that drop-down's accessible description and repaints only
 * its strip. paintEvent draws just the strips that meet the dirty rectangle.
 */
#include "app/SampleColumn.h"

#include <QFontMetrics>
#include <QPainter>

#include <utility>

#include "app/mapping_view.h"
#include "app/widget_look.h"

SampleColumn::SampleColumn(std::shared_ptr<const QStringList> samples, int chars, QWidget* parent)
    : QWidget(parent), samples_(std::move(samples)) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::WindowText, QColor(QString::fromLatin1(look::kSecondaryColour)));
  setPalette(palette);
  size_hint_ = QSize(fontMetrics().averageCharWidth() * chars, 0);
}

void SampleColumn::add_line(QComboBox* combo) {
  // The size before the push is the new line's slot, captured by value for the signal below.
  const size_t line = combos_.size();
  combos_.push_back(combo);
  const QString text = sample(line);
  if (!text.isEmpty()) combo->setAccessibleDescription(QString::fromUtf8(kSampleDescription) + text);
  connect(combo, &QComboBox::currentIndexChanged, this, [this, line](int) { choice_changed(line); });
}

QString SampleColumn::sample(size_t line) const {
  if (line >= combos_.size() || !combos_[line]) return {};
  const int row = combos_[line]->currentIndex();
  return row >= 0 && row < samples_->size() ? samples_->at(row) : QString();
}

void SampleColumn::choice_changed(size_t line) {
  if (!combos_[line]) return;
  const QString text = sample(line);
  combos_[line]->setAccessibleDescription(text.isEmpty() ? QString() : QString::fromUtf8(kSampleDescription) + text);
  update(line_rect(line));
}

QRect SampleColumn::line_rect(size_t line) const {
  const QRect combo = combos_[line]->geometry();
  // The drop-down's geometry is in the shared parent's coordinates, so subtracting this widget's y
  // puts it here: a drop-down at y 130 beside a column at y 100 gives a strip from y 30.
  return QRect(0, combo.top() - y(), width(), combo.height());
}

void SampleColumn::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QFontMetrics metrics = fontMetrics();
  for (size_t line = 0; line < combos_.size(); ++line) {
    if (!combos_[line]) continue;
    const QRect rect = line_rect(line);
    if (!rect.intersects(event->rect())) continue;
    const QString text = sample(line);
    if (text.isEmpty()) continue;
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(text, Qt::ElideRight, rect.width()));
  }
}
