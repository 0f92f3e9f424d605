#pragma once
// A real connection with three things watched, for tests of faults in the middle of an import: how often
// it is closed, the moment the import asks for the values of row `at`, when `hook` runs once first, and the
// moment before the commit is sent, when `before_commit` runs. Owns the inner connection; the hooks run on
// the import's own thread.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/access/Connection.h"

class WatchedConnection : public Connection {
 public:
  explicit WatchedConnection(std::unique_ptr<Connection> inner, size_t at = 0, std::function<void()> hook = {})
      : inner_(std::move(inner)), at_(at), hook_(std::move(hook)) {}

  std::vector<TextRow> query(const std::string& sql, std::span<const Value> params) override {
    return inner_->query(sql, params);
  }
  void execute(const std::string& sql) override { inner_->execute(sql); }
  std::unique_ptr<PreparedStatement> prepare(const std::string& sql, size_t count) override {
    return inner_->prepare(sql, count);
  }
  std::string parameter_marker(size_t index) const override { return inner_->parameter_marker(index); }
  void begin() override { inner_->begin(); }
  void commit() override {
    if (before_commit) std::exchange(before_commit, {})();
    inner_->commit();
  }
  void rollback() override { inner_->rollback(); }
  void close() override {
    ++closes;
    inner_->close();
  }
  TableStructure read_structure() override { return inner_->read_structure(); }
  bool stores_nul_in_text() const override { return inner_->stores_nul_in_text(); }
  void insert_rows(const std::string& sql, size_t count, const InsertRows& rows, InsertOutcomes& outcomes) override {
    const HookedRows hooked(rows, at_, hook_);
    inner_->insert_rows(sql, count, hooked, outcomes);
  }

  int closes = 0;
  std::function<void()> before_commit;

 private:
  class HookedRows : public InsertRows {
   public:
    HookedRows(const InsertRows& rows, size_t at, std::function<void()>& hook) : rows_(rows), at_(at), hook_(hook) {}
    size_t size() const override { return rows_.size(); }
    void values(size_t i, std::vector<Value>& out) const override {
      if (i == at_ && hook_) std::exchange(hook_, {})();
      rows_.values(i, out);
    }

   private:
    const InsertRows& rows_;
    size_t at_;
    std::function<void()>& hook_;
  };

  std::unique_ptr<Connection> inner_;
  size_t at_;
  std::function<void()> hook_;
};
