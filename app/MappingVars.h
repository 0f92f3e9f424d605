#pragma once
// The choices of the mapping view (`mapping_vars`): one choice text per table column, in column order,
// each kept in sync with its line's drop-down while that drop-down lives. Owns the texts; the drop-downs
// belong to the view, and a choice outlives its drop-down when the view is emptied.
#include <QComboBox>
#include <QObject>
#include <QPointer>

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class MappingVars : public QObject {
  Q_OBJECT

 public:
  // The item data role of a drop-down's option that holds the choice text itself, when the item shows
  // another text; an option without it is taken by its shown text.
  static constexpr int kChoiceRole = Qt::UserRole + 1;

  struct Entry {
    std::string column;
    std::string choice;
    QPointer<QComboBox> combo;
  };

  void clear();
  // Adds the column with its choice, bound to `combo` (null for none); a column already present is
  // rebound and keeps its place.
  void bind(const std::string& column, const std::string& choice, QComboBox* combo);

  bool contains(const std::string& column) const { return index_.count(column) != 0; }
  std::optional<std::string> get(const std::string& column) const;
  // Sets the choice and shows it in the bound drop-down, if any. Does nothing for an unknown column.
  void set(const std::string& column, const std::string& choice);

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  // (column, choice) pairs in order.
  std::vector<std::pair<std::string, std::string>> choices() const;

 private:
  std::vector<Entry> entries_;
  std::unordered_map<std::string, size_t> index_;
};
