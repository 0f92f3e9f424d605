#include "db/TextToDatabase.h"

#include <exception>
#include <utility>

#include "db/DatabaseDetector.h"
#include "db/RowImport.h"
#include "db/SecretMask.h"
#include "db/access/Connection.h"
#include "db/access/open_database.h"

TextToDatabase::TextToDatabase(std::string db_connection_text, Messages& messages)
    : db_connection(std::move(db_connection_text)),
      db_type(DatabaseDetector::detect_database_type(db_connection)),
      messages_(messages) {}

TextToDatabase::~TextToDatabase() = default;

std::unique_ptr<Connection> TextToDatabase::get_connection() {
  try {
    return open_database(db_type, db_connection);
  } catch (const std::exception& e) {
    messages_.show_error("Erro ao conectar no banco " + std::string(display_name(db_type)) + ": " +
                         SecretMask(db_type, db_connection).mask(e.what()));
    return nullptr;
  }
}

bool TextToDatabase::insert_data(const std::string& table_name, const FieldMapping& field_mapping,
                                 const Rows* file_data, bool empty_as_none) {
  std::unique_ptr<Connection> connection = get_connection();
  if (!connection) return false;
  return import_rows(*connection, db_type, table_name, field_mapping, file_data, empty_as_none, messages_,
                     SecretMask(db_type, db_connection));
}
