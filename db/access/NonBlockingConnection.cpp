/*
 * Ends a transaction with ROLLBACK, or by closing the connection once Progress is cancelled.
 */
#include "db/access/NonBlockingConnection.h"

void NonBlockingConnection::rollback() {
  if (progress_.cancelled())
    close();
  else
    execute("ROLLBACK");
}
