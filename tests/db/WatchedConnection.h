#pragma once
// A real connection with four things watched, for tests of faults in the middle of an import: how often
// it is closed, the moment the import asks for the values of row `at`, when `hook` runs once first, the
// moment before the commit is sent, when `before_commit` runs, and how many rows the import had asked for
// when it reported its first failed row (more than that row's number plus one: rows were in flight after
// it). Owns the inner connection; the hooks run on the import's own thread.
#include <algorithm>
#include <functional>
#include <optional>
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
  void close() noexcept override {
    ++closes;
    inner_->close();
  }
  TableStructure read_structure() override { return inner_->read_structure(); }
  bool stores_nul_in_text() const override { return inner_->stores_nul_in_text(); }
  ConnectionSecurity security() const override { return inner_->security(); }
  void insert_rows(const std::string& sql, size_t count, const RowValues& rows, RowOutcomes& outcomes) override {
    const HookedRows hooked(rows, at_, hook_, asked_);
    FirstFailure watched(outcomes, *this);
    inner_->insert_rows(sql, count, hooked, watched);
  }

  int closes = 0;
  std::function<void()> before_commit;
  std::optional<size_t> first_failed_row;
  size_t asked_at_first_failure = 0;

 private:
  class HookedRows : public RowValues {
   public:
    HookedRows(const RowValues& rows, size_t at, std::function<void()>& hook, size_t& asked)
        : rows_(rows), at_(at), hook_(hook), asked_(asked) {}
    size_t size() const override { return rows_.size(); }
    void values(size_t i, std::vector<Value>& out) const override {
      asked_ = std::max(asked_, i + 1);
      if (i == at_ && hook_) std::exchange(hook_, {})();
      rows_.values(i, out);
    }

   private:
    const RowValues& rows_;
    size_t at_;
    std::function<void()>& hook_;
    size_t& asked_;
  };

  class FirstFailure : public RowOutcomes {
   public:
    FirstFailure(RowOutcomes& outcomes, WatchedConnection& watch) : outcomes_(outcomes), watch_(watch) {}
    void row_inserted(size_t i) override { outcomes_.row_inserted(i); }
    void row_failed(size_t i, const std::string& message) override {
      if (!watch_.first_failed_row) {
        watch_.first_failed_row = i;
        watch_.asked_at_first_failure = watch_.asked_;
      }
      outcomes_.row_failed(i, message);
    }

   private:
    RowOutcomes& outcomes_;
    WatchedConnection& watch_;
  };

  std::unique_ptr<Connection> inner_;
  size_t at_;
  std::function<void()> hook_;
  size_t asked_ = 0;
};
