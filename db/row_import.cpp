#include "db/row_import.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "common/CancelHold.h"
#include "common/text.h"
#include "db/CommitCheck.h"
#include "db/access/identifiers.h"
#include "db/access/Connection.h"

namespace {

// A non-null empty view: some clients take a null data pointer for SQL NULL.
constexpr std::string_view kEmptyText{"", 0};

// The values of each row in field mapping order, as views into the rows: a cell trimmed of white space,
// or the empty value for a cell past the end of the row, a null cell or one of white space only.
class MappedValues : public RowValues {
 public:
  // `refuses_nul`: the connection does not store a text holding U+0000 whole, so such a value fails its row
  // here, where the column is known.
  MappedValues(const Rows& rows, const FieldMapping& mapping, bool empty_as_none, bool refuses_nul)
      : rows_(rows),
        mapping_(mapping),
        empty_value_(empty_as_none ? Value{} : Value{kEmptyText}),
        refuses_nul_(refuses_nul) {}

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
      if (value && refuses_nul_ && value->find('\0') != std::string_view::npos)
        throw std::runtime_error("o valor para a coluna " + column +
                                 " contém o caractere U+0000 (NUL), que este banco de dados não grava num texto");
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
  bool refuses_nul_;
};

// Lines of text joined by line breaks, held in pieces of about 1 MiB: growing never copies what is held, and
// the joined text is built once, each piece freed as soon as it is copied. A million lines cost their bytes
// and a line break each.
class LineStore {
 public:
  void add(std::string_view line) {
    const size_t needed = line.size() + 1;
    if (pieces_.empty() || pieces_.back().size() + needed > pieces_.back().capacity()) {
      pieces_.emplace_back();
      pieces_.back().reserve(std::max(kPieceBytes, needed));
    }
    if (lines_ > 0) pieces_.back().push_back('\n');
    pieces_.back().append(line);
    ++lines_;
  }

  // The lines in order, one per line; leaves the store empty.
  std::string take_joined() {
    size_t total = 0;
    for (const std::string& piece : pieces_) total += piece.size();
    std::string out;
    out.reserve(total);
    for (std::string& piece : pieces_) {
      out += piece;
      std::string().swap(piece);
    }
    pieces_.clear();
    lines_ = 0;
    return out;
  }

 private:
  static constexpr size_t kPieceBytes = size_t{1} << 20;
  std::vector<std::string> pieces_;
  size_t lines_ = 0;
};

// Counts the rows' outcomes and keeps every error line, "Linha {n}: {e}" with n the row's position plus 2
// (the first data row follows the header): the first kListedErrorLines for the summary, all of them for its
// details.
// Each outcome goes on to the progress, whose cancel is thrown from there.
class ImportTally : public RowOutcomes {
 public:
  ImportTally(const SecretMask& mask, Progress& progress) : mask_(mask), progress_(progress) {}

  void row_inserted(size_t) override {
    ++succeeded_;
    progress_.advance(succeeded_ + failed_, failed_);
  }
  void row_failed(size_t i, const std::string& message) override {
    ++failed_;
    const std::string line = "Linha " + std::to_string(i + 2) + ": " + shown_client_text(mask_, message);
    if (listed_lines_.size() < kListedErrorLines) listed_lines_.push_back(line);
    all_lines_.add(line);
    progress_.advance(succeeded_ + failed_, failed_);
  }

  size_t succeeded() const { return succeeded_; }
  size_t failed() const { return failed_; }

  std::string summary(DatabaseKind kind) const {
    std::string out = "Importação concluída para " + std::string(display_name(kind)) +
                      "!\n\nLinhas importadas com sucesso: " + std::to_string(succeeded_);
    if (failed_ > 0) {
      out += "\nLinhas com erro: " + std::to_string(failed_);
      for (const std::string& line : listed_lines_) out += "\n" + line;
    }
    return out;
  }

  // The count line of a test import's box, "{N} linhas seriam importadas; {M} linhas falhariam:", then the
  // first kListedErrorLines error lines; one line when no row would fail. When the COMMIT would refuse the
  // transaction (`refused`, already shown as client texts are), no row would go in: that comes first, and
  // the counts follow as those of the rows before the COMMIT.
  std::string test_summary(const std::optional<std::string>& refused) const {
    std::string out = "Nada foi gravado. ";
    if (refused) {
      out += "0 linhas seriam importadas: a confirmação (COMMIT) falharia e desfaria a importação inteira.\n" +
             *refused + "\nAntes da confirmação: " + counted(succeeded_, "linha aceita", "linhas aceitas") + "; ";
      out += failed_ == 0 ? "nenhuma linha com erro." : counted(failed_, "linha com erro", "linhas com erro") + ":";
    } else {
      out += counted(succeeded_, "linha seria importada", "linhas seriam importadas") + "; ";
      out += failed_ == 0 ? "nenhuma linha falharia." : counted(failed_, "linha falharia", "linhas falhariam") + ":";
    }
    for (const std::string& line : listed_lines_) out += "\n" + line;
    return out;
  }

  // Every error line in row order, one per line; empty when no row failed. Call once.
  std::string take_details() { return all_lines_.take_joined(); }

 private:
  static std::string counted(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  }

  const SecretMask& mask_;
  Progress& progress_;
  size_t succeeded_ = 0;
  size_t failed_ = 0;
  std::vector<std::string> listed_lines_;
  LineStore all_lines_;
};

// Ends the connection on a failure path: the open transaction is rolled back rather than left to the
// close, and a failure of the rollback changes nothing more for the user. A cancel during the rollback's wait
// ends it: closing the connection undoes the transaction as well (after a cancel the clients close
// without waiting).
void close_without_commit(Connection& connection) noexcept {
  try {
    connection.rollback();
  } catch (const std::exception&) {
  } catch (const OperationCancelled&) {
  }
  connection.close();
}

}  // namespace

std::string unknown_outcome_text(DatabaseKind kind, const std::string& table_name, const std::string& reason,
                                 size_t accepted, size_t failed) {
  std::string out = "Não se sabe se a importação foi gravada: a confirmação (COMMIT) foi enviada ao " +
                    std::string(display_name(kind)) + ", mas a resposta não chegou (" + reason +
                    ").\nConfira a tabela " + table_name +
                    " antes de importar de novo: se as linhas já estiverem lá, importar outra vez grava cada uma "
                    "duas vezes.\n\nLinhas aceitas pelo banco antes da confirmação: " +
                    std::to_string(accepted);
  if (failed > 0) out += "\nLinhas com erro: " + std::to_string(failed);
  return out;
}

void show_cancelled_import(Messages& messages, ImportMode mode) {
  if (mode == ImportMode::kTest)
    messages.show_info(kTestResultTitle, kCancelledTestText, "");
  else
    messages.show_info("Resultado da Importação", kCancelledImportText, "");
}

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

namespace {

// The end of a test import, after its rows: what the COMMIT would check, then ROLLBACK and the box
// "Resultado do Teste". A check's failure is shown as the COMMIT's only once the ROLLBACK after it went
// through: a connection lost during the check fails the ROLLBACK too, and the test ends in its error box.
void end_test(Connection& connection, const ImportRequest& request, CommitCheck& check, const ImportTally& tally,
              std::string details, Messages& messages, Progress& progress) {
  progress.begin_phase("Verificando o que a confirmação verificaria e desfazendo o teste (ROLLBACK)",
                       ProgressUnit::kNone, 0);
  std::optional<std::string> refused = check.run();
  // A press of Cancel before the box is taken, on the clients that wait without a slice too.
  progress.throw_if_cancelled();
  connection.rollback();
  connection.close();
  if (refused) refused = shown_client_text(request.mask, *refused);
  std::string text = tally.test_summary(refused) + "\n\n" + check.line();
  if (const std::string counters = CommitCheck::counters_line(request.kind); !counters.empty()) text += "\n" + counters;
  messages.show_info(kTestResultTitle, text, details);
}

}  // namespace

bool import_rows(Connection& connection, const ImportRequest& request, Messages& messages, Progress& progress) {
  const bool test = request.mode == ImportMode::kTest;
  ImportTally tally(request.mask, progress);
  try {
    if (!request.rows) throw std::runtime_error("não há linhas de dados: a última leitura do arquivo falhou");
    progress.begin_phase(test ? "Testando as linhas (nada será gravado)" : "Importando as linhas", ProgressUnit::kRows,
                         request.rows->size());
    connection.begin();
    std::optional<CommitCheck> check;
    if (test) check.emplace(connection, request.kind, request.table_name);
    const MappedValues values(*request.rows, request.field_mapping, request.empty_as_none,
                              !connection.stores_nul_in_text());
    connection.insert_rows(build_insert_sql(connection, request.kind, request.table_name, request.field_mapping),
                           request.field_mapping.size(), values, tally);
    if (check) {
      // No COMMIT is sent, so a cancel is taken to the end: closing undoes the transaction as well.
      end_test(connection, request, *check, tally, tally.take_details(), messages, progress);
      return true;
    }
    // The last point where a cancel is taken. Once COMMIT is sent the server may commit whatever the client
    // does, so the commit and the close run to their end and the summary says what happened.
    progress.begin_phase("Gravando as linhas no banco", ProgressUnit::kNone, 0);
    progress.throw_if_cancelled();
    {
      const CancelHold hold(progress);
      try {
        connection.commit();
      } catch (const WaitAbandoned&) {
        throw CommitOutcomeUnknown("a espera pela resposta à confirmação (COMMIT) foi interrompida");
      }
      connection.close();
    }
    messages.show_info("Resultado da Importação", tally.summary(request.kind), tally.take_details());
    return true;
  } catch (const CommitOutcomeUnknown& e) {
    connection.close();
    messages.show_info("Resultado da Importação",
                       unknown_outcome_text(request.kind, request.table_name, shown_client_text(request.mask, e.what()),
                                            tally.succeeded(), tally.failed()),
                       tally.take_details());
    return false;
  } catch (const OperationCancelled&) {
    // Cancels come from the row loop or the phase before the commit (the commit holds the cancel), or from
    // anywhere in a test, which sends no COMMIT; so nothing was committed.
    close_without_commit(connection);
    show_cancelled_import(messages, request.mode);
    return false;
  } catch (const std::exception& e) {
    const std::string reason = shown_client_text(request.mask, e.what());
    messages.show_error(test ? "Erro ao testar a importação: " + reason + "\n\n" + kNothingWrittenText
                             : "Erro ao importar dados: " + reason);
    close_without_commit(connection);
    return false;
  }
}
