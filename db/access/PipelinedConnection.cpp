/*
 * Chooses between sending ROLLBACK and closing, by whether the shared Progress reports a cancel.
 */
#include "db/access/PipelinedConnection.h"

void PipelinedConnection::rollback() {
  if (progress_.cancelled())
    close();
  else
    execute("ROLLBACK");
}
