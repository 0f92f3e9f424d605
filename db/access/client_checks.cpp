/*
 * Throws DatabaseError, in the wording every client shares, for a closed connection, a parameter
 * count that differs from the declared count or from the values given, and any non-null value
 * holding a NUL.
 */
#include "db/access/client_checks.h"

#include <string>

#include "db/access/DatabaseError.h"

void throw_closed_connection() { throw DatabaseError("a conexão com o banco de dados já foi fechada"); }

void check_parameter_count(size_t found, size_t declared) {
  if (found != declared)
    throw DatabaseError("o comando tem " + std::to_string(found) + " parâmetros, e não " + std::to_string(declared));
}

void check_no_nul(std::span<const Value> values, std::string_view client) {
  // A null value is skipped; only a present text can hold the character.
  for (const Value& value : values)
    if (value && value->find('\0') != std::string_view::npos)
      throw DatabaseError("um valor contém o caractere U+0000 (NUL), que " + std::string(client) +
                          " não grava num texto");
}

void check_value_count(size_t expected, size_t given) {
  if (given != expected)
    throw DatabaseError("o comando espera " + std::to_string(expected) + " parâmetros e recebeu " +
                        std::to_string(given));
}
