#pragma once
// The steps of one import on an open connection: each row's values, one INSERT per row in one transaction,
// the commit, the close and the summary box. Borrows the connection and closes it on every path.
// Lower-case name: free functions, no class to name the file after.
#include <string>

#include "common/Messages.h"
#include "common/Progress.h"
#include "db/access/DatabaseKind.h"
#include "db/FieldMapping.h"
#include "db/ImportRequest.h"
#include "db/client_text.h"

class Connection;

inline constexpr size_t kListedErrorLines = 10;
// The text of the box "Resultado da Importação" after the user cancelled an import.
inline constexpr const char* kCancelledImportText = "A importação foi cancelada. Nenhuma linha foi salva.";
// The title of a test import's box, its text after a cancel, and the last line of its error box: no COMMIT
// was sent, and the server undoes the transaction of a ROLLBACK or of a lost or closed connection.
inline constexpr const char* kTestResultTitle = "Resultado do Teste";
inline constexpr const char* kCancelledTestText = "O teste foi cancelado. Nada foi gravado.";
inline constexpr const char* kNothingWrittenText = "Nada foi gravado: o teste não confirma (COMMIT) a transação.";

// INSERT INTO table (columns...) VALUES (parameters...), names quoted for the kind, parameters untyped and
// written in the connection's own marker.
std::string build_insert_sql(const Connection& connection, DatabaseKind kind, const std::string& table_name,
                             const FieldMapping& field_mapping);

// Imports request.rows into request.table_name. Shows the summary "Resultado da Importação", with every error line
// in its details, and returns true, or shows "Erro ao importar dados: {e}" and returns false when anything outside a
// row fails; then nothing is committed unless the commit itself succeeded. Null rows fail before any row. The
// client's texts in the box and in the error lines pass through request.mask. Every row's outcome is reported to
// `progress`; a cancel rolls back, closes, shows kCancelledImportText in "Resultado da Importação" and returns
// false. A COMMIT whose outcome the client cannot learn (CommitOutcomeUnknown) shows unknown_outcome_text in
// "Resultado da Importação", with the error lines in its details, and returns false.
// With request.mode kTest the same rows run the same way and the import ends in ROLLBACK instead: after a
// CommitCheck, the box "Resultado do Teste" says that nothing was written, how many rows would be imported
// and which would fail (the same first lines and details), whether the COMMIT would fail, what only a
// COMMIT checks, and, where the kind has them, that sequences may have advanced; it returns true. A
// failure shows "Erro ao testar a importação: {e}" and kNothingWrittenText; a cancel kCancelledTestText.
bool import_rows(Connection& connection, const ImportRequest& request, Messages& messages,
                 Progress& progress = Progress::none());

// The box "Resultado da Importação" after a COMMIT whose outcome is unknown: `reason` is the client's, already
// shown as client texts are; `accepted` and `failed` count the rows whose INSERT the server took and those
// that failed.
std::string unknown_outcome_text(DatabaseKind kind, const std::string& table_name, const std::string& reason,
                                 size_t accepted, size_t failed);

// Shows the box of a cancelled import or test.
void show_cancelled_import(Messages& messages, ImportMode mode = ImportMode::kImport);
