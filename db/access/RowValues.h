#pragma once
// The parameter values of every row of an import, built on demand, as Connection::insert_rows reads them.
// The values are views into rows that the implementation owns; they stay valid until the next call.
#include <cstddef>
#include <vector>

#include "db/access/PreparedStatement.h"

class RowValues {
 public:
  virtual ~RowValues() = default;
  virtual size_t size() const = 0;
  // Fills `out` with the values of row i. May throw; that row then fails alone.
  virtual void values(size_t i, std::vector<Value>& out) const = 0;
};
