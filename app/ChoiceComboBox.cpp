/*
 * Measures a drop-down's size in characters on a throwaway, never shown QComboBox.
 */
#include "app/ChoiceComboBox.h"

#include <QComboBox>

QSize ChoiceComboBox::size_for_chars(int chars) {
  QComboBox probe;
  probe.setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  probe.setMinimumContentsLength(chars);
  return probe.sizeHint();
}
