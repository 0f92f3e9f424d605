#include "db/TextToDatabase.h"

#include <exception>
#include <utility>

#include "db/client_text.h"
#include "db/DatabaseDetector.h"
#include "db/row_import.h"
#include "db/access/Connection.h"
#include "db/access/open_database.h"

TextToDatabase::TextToDatabase(std::string db_connection_text, Messages& messages, Progress& progress,
                               std::chrono::seconds connect_limit)
    : db_connection(std::move(db_connection_text)),
      db_type(DatabaseDetector::detect_database_type(db_connection, progress, connect_limit)),
      messages_(messages),
      progress_(progress),
      connect_limit_(connect_limit) {}

TextToDatabase::~TextToDatabase() = default;

std::unique_ptr<Connection> TextToDatabase::get_connection() {
  try {
    return open_database(db_type, db_connection, progress_, connect_limit_);
  } catch (const std::exception& e) {
    messages_.show_error("Erro ao conectar no banco " + std::string(display_name(db_type)) + ": " +
                         shown_client_text(SecretMask(db_type, db_connection), e.what()));
    return nullptr;
  }
}

bool TextToDatabase::insert_data(const std::string& table_name, const FieldMapping& field_mapping,
                                 const Rows* file_data, bool empty_as_none, ImportMode mode) {
  std::unique_ptr<Connection> connection;
  try {
    begin_connect_phase(progress_, db_type);
    connection = get_connection();
  } catch (const OperationCancelled&) {
    show_cancelled_import(messages_, mode);
    return false;
  }
  if (!connection) return false;
  const ImportRequest request{.kind = db_type,
                              .table_name = table_name,
                              .field_mapping = field_mapping,
                              .rows = file_data,
                              .empty_as_none = empty_as_none,
                              .mask = SecretMask(db_type, db_connection),
                              .mode = mode};
  return import_rows(*connection, request, messages_, progress_);
}
