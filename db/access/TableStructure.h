#pragma once
// The tables of a database with their columns, in the order the catalog lists them, and how the connection
// that read them was protected. A plain value: owns its names and type texts.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/access/ConnectionSecurity.h"

struct Column {
  std::string name;
  std::string type;  // display text only, e.g. VARCHAR(50)
  bool operator==(const Column&) const = default;
};

class TableStructure {
 public:
  using Entry = std::pair<std::string, std::vector<Column>>;

  void add_table(std::string name, std::vector<Column> columns) {
    entries_.emplace_back(std::move(name), std::move(columns));
  }
  // The columns of the named table, or null when the structure does not hold it.
  const std::vector<Column>* find(std::string_view name) const {
    for (const auto& [table, columns] : entries_)
      if (table == name) return &columns;
    return nullptr;
  }
  bool contains(std::string_view name) const { return find(name) != nullptr; }
  bool empty() const { return entries_.empty(); }
  size_t size() const { return entries_.size(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : entries_) out.push_back(entry.first);
    return out;
  }
  const ConnectionSecurity& security() const { return security_; }
  void set_security(ConnectionSecurity security) { security_ = std::move(security); }

  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<Entry> entries_;
  ConnectionSecurity security_;
};
