#include "db/RowImport.h"

#include <stdexcept>
#include <vector>

#include "common/text.h"
#include "db/Identifiers.h"
#include "db/access/Connection.h"

namespace {

// A non-null empty view: some clients take a null data pointer for SQL NULL.
constexpr std::string_view kEmptyText{"", 0};

// The client's message as a box may show it: the password masked, on one line, at most kMaxMessageChars
// characters.
std::string shown_message(const SecretMask& mask, std::string_view message) {
  std::string out = text::fold_lines(mask.mask(message));
  size_t end = 0;
  for (size_t chars = 0; end < out.size() && chars < kMaxMessageChars; ++chars) text::next_code_point(out, end);
  if (end < out.size()) {
    out.resize(end);
    out += "…";
  }
  return out;
}

// The values of each row in field mapping order, as views into the rows: a cell trimmed of white space,
// or the empty value for a cell past the end of the row, a null cell or one of white space only.
class MappedValues : public InsertRows {
 public:
  MappedValues(const Rows& rows, const FieldMapping& mapping, bool empty_as_none)
      : rows_(rows), mapping_(mapping), empty_value_(empty_as_none ? Value{} : Value{kEmptyText}) {}

  size_t size() const override { return rows_.size(); }

  // A cell that is no UTF-8 fails its row: servers would refuse it (PostgreSQL), store it as it is
  // (SQLite, MariaDB for an encoded surrogate) or replace it (ODBC's wide text), each in its own way.
  void values(size_t i, std::vector<Value>& out) const override {
    out.clear();
    const Rows::Row row = rows_[i];
    for (const auto& [column, index] : mapping_) {
      const Value value = cell_value(row, index);
      if (value && !text::is_valid_utf8(*value))
        throw std::runtime_error("o valor para a coluna " + column + " não é um texto UTF-8 válido");
      out.push_back(value);
    }
  }

 private:
  Value cell_value(const Rows::Row& row, size_t index) const {
    if (index >= row.size() || row.is_null(index)) return empty_value_;
    const std::string_view trimmed = text::trim(row.text(index));
    return trimmed.empty() ? empty_value_ : Value{trimmed};
  }

  const Rows& rows_;
  const FieldMapping& mapping_;
  Value empty_value_;
};

// Counts the rows' outcomes and keeps the first error lines, "Linha {n}: {e}" with n the row's position
// plus 2 (the first data row follows the header).
class ImportTally : public InsertOutcomes {
 public:
  explicit ImportTally(const SecretMask& mask) : mask_(mask) {}

  void row_inserted(size_t) override { ++succeeded_; }
  void row_failed(size_t i, const std::string& message) override {
    ++failed_;
    if (error_lines_.size() < kListedErrorLines)
      error_lines_.push_back("Linha " + std::to_string(i + 2) + ": " + shown_message(mask_, message));
  }

  std::string summary(DatabaseKind kind) const {
    std::string out = "Importação concluída para " + std::string(display_name(kind)) +
                      "!\n\nLinhas importadas com sucesso: " + std::to_string(succeeded_);
    if (failed_ > 0) {
      out += "\nLinhas com erro: " + std::to_string(failed_);
      for (const std::string& line : error_lines_) out += "\n" + line;
    }
    return out;
  }

 private:
  const SecretMask& mask_;
  size_t succeeded_ = 0;
  size_t failed_ = 0;
  std::vector<std::string> error_lines_;
};

// Ends the connection on a failure path: the open transaction is rolled back rather than left to the
// close, and a failure of either changes nothing more for the user.
void close_without_commit(Connection& connection) {
  try {
    connection.rollback();
  } catch (const std::exception&) {
  }
  try {
    connection.close();
  } catch (const std::exception&) {
  }
}

}  // namespace

std::string build_insert_sql(const Connection& connection, DatabaseKind kind, const std::string& table_name,
                             const FieldMapping& field_mapping) {
  std::string columns, markers;
  for (size_t k = 0; k < field_mapping.size(); ++k) {
    if (k > 0) {
      columns += ", ";
      markers += ", ";
    }
    columns += quote_identifier(kind, field_mapping[k].first);
    markers += connection.parameter_marker(k);
  }
  return "INSERT INTO " + quote_identifier(kind, table_name) + " (" + columns + ") VALUES (" + markers + ")";
}

bool import_rows(Connection& connection, DatabaseKind kind, const std::string& table_name,
                 const FieldMapping& field_mapping, const Rows* file_data, bool empty_as_none, Messages& messages,
                 const SecretMask& mask) {
  bool committed = false;
  try {
    if (!file_data) throw std::runtime_error("não há linhas de dados: a última leitura do arquivo falhou");
    ImportTally tally(mask);
    connection.begin();
    connection.insert_rows(build_insert_sql(connection, kind, table_name, field_mapping), field_mapping.size(),
                           MappedValues(*file_data, field_mapping, empty_as_none), tally);
    connection.commit();
    committed = true;
    connection.close();
    messages.show_info("Resultado da Importação", tally.summary(kind));
    return true;
  } catch (const std::exception& e) {
    messages.show_error("Erro ao importar dados: " + shown_message(mask, e.what()));
    if (committed) {
      try {
        connection.close();
      } catch (const std::exception&) {
      }
    } else {
      close_without_commit(connection);
    }
    return false;
  }
}
