/*
 * Holds the choices in entries_ in bind order, with index_ giving each column's slot. An entry may
 * be tied to a combo whose index changes copy the chosen text back, and set pushes a text into the
 * combo by row.
 */
#include "app/MappingVars.h"

#include "app/rules/mapping_choices.h"

void MappingVars::clear() {
  for (auto& entry : entries_)
    if (entry.combo) entry.combo->disconnect(this);
  entries_.clear();
  index_.clear();
}

void MappingVars::bind(const std::string& column, const std::string& choice, QComboBox* combo) {
  auto [it, added] = index_.emplace(column, entries_.size());
  if (added) {
    entries_.push_back({column, choice, combo});
  } else {
    Entry& entry = entries_[it->second];
    if (entry.combo) entry.combo->disconnect(this);
    entry.choice = choice;
    entry.combo = combo;
  }
  if (!combo) return;
  // k stays the entry's slot because entries are only appended or cleared all at once.
  const size_t k = it->second;
  // `this` as the context: the connection ends with whichever of the two goes first.
  connect(combo, &QComboBox::currentIndexChanged, this, [this, k, combo](int) {
    // After a clear or a rebind to another combo, a late signal finds another entry or none at all
    // and is dropped.
    if (k >= entries_.size() || entries_[k].combo != combo) return;
    const QVariant kept = combo->currentData(kChoiceRole);
    entries_[k].choice = (kept.isValid() ? kept.toString() : combo->currentText()).toStdString();
  });
}

std::optional<std::string> MappingVars::get(const std::string& column) const {
  const auto it = index_.find(column);
  if (it == index_.end()) return std::nullopt;
  return entries_[it->second].choice;
}

void MappingVars::set(const std::string& column, const std::string& choice) {
  const auto it = index_.find(column);
  if (it == index_.end()) return;
  Entry& entry = entries_[it->second];
  entry.choice = choice;
  if (entry.combo) entry.combo->setCurrentIndex(static_cast<int>(choice_row(choice)));
}

std::vector<std::pair<std::string, std::string>> MappingVars::choices() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.emplace_back(entry.column, entry.choice);
  return out;
}
