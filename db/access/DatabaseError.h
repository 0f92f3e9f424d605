#pragma once
// A failure reported by a database client; what() is the client's own message, trimmed of line breaks
// at its end. A plain value, thrown inside an operation and caught at its boundary.
#include <stdexcept>

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
