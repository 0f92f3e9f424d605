#pragma once
// The owner of one libpq connection (PQfinish at its end), declared without libpq's header so that a class
// holding one (PostgresConnection) keeps that header out of its own. pq_connect (pq_wait.h) hands one out.
#include <memory>

typedef struct pg_conn PGconn;

struct PqConnDeleter {
  void operator()(PGconn* conn) const noexcept;
};
using PqConn = std::unique_ptr<PGconn, PqConnDeleter>;
