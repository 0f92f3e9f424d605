#pragma once
// Inserts the rows of a file into one table, one INSERT per row in one transaction, and shows the summary.
// Made for one import; the connection it opens lives only inside insert_data. Borrows the Messages and the
// Progress of that import.
#include <chrono>
#include <memory>
#include <string>

#include "common/Messages.h"
#include "common/Progress.h"
#include "common/Rows.h"
#include "db/access/DatabaseKind.h"
#include "db/FieldMapping.h"
#include "db/ImportRequest.h"
#include "db/access/ConnectDeadline.h"

class Connection;

class TextToDatabase {
 public:
  // Detects the kind again, which may probe servers; a cancel there throws OperationCancelled. Each connect,
  // the probes' and the import's, gives up after `connect_limit` (open_database).
  // Why again, although the window holds the kind of the same text: an import is made from the connection
  // text alone, so that it stands by itself, as the tests and the benchmark build it. For a text with a
  // scheme or a file path the second detection asks no server and gives the same kind; only a text found by
  // probing is probed once more, and takes the kind that its probes answer then.
  TextToDatabase(std::string db_connection, Messages& messages, Progress& progress = Progress::none(),
                 std::chrono::seconds connect_limit = kDefaultConnectLimit);
  ~TextToDatabase();

  // Opens a connection by the address rule; shows "Erro ao conectar no banco {db_type}: {e}" and returns
  // null on failure.
  std::unique_ptr<Connection> get_connection();

  // True when the summary "Resultado da Importação" was shown, or with `mode` kTest the box "Resultado do
  // Teste" of an import that ends in ROLLBACK (import_rows). file_data may be null. A cancel, while
  // connecting or during the rows, shows the cancelled-import box of the mode and returns false.
  bool insert_data(const std::string& table_name, const FieldMapping& field_mapping, const Rows* file_data,
                   bool empty_as_none, ImportMode mode = ImportMode::kImport);

  const std::string db_connection;
  const DatabaseKind db_type;

 private:
  Messages& messages_;
  Progress& progress_;
  std::chrono::seconds connect_limit_;
};
