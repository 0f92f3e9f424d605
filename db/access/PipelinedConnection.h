#pragma once
// What the clients that pipeline their import and wait on the server without blocking (PostgreSQL, MariaDB)
// share: the Progress that every wait tells, and the rollback after a cancel. Borrows the Progress, which
// outlives the connection.
#include "common/Progress.h"
#include "db/access/Connection.h"

class PipelinedConnection : public Connection {
 public:
  // ROLLBACK. After a cancel the server is not waited for again: the connection is closed instead, and the
  // server rolls the open transaction back as the session ends.
  void rollback() override;

 protected:
  explicit PipelinedConnection(Progress& progress) : progress_(progress) {}

  Progress& progress_;
};
