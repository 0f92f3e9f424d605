#pragma once
// A failure reported by a database client; what() is the client's own message, trimmed of line breaks
// at its end. A plain value, thrown inside an operation and caught at its boundary.
// CommitOutcomeUnknown is the one failure whose outcome is not a failure for sure: COMMIT was sent and its
// answer lost (the link dropped, or the user stopped waiting), and the server could not say what it did.
#include <stdexcept>

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CommitOutcomeUnknown : public DatabaseError {
 public:
  using DatabaseError::DatabaseError;
};
