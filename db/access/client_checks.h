#pragma once
// The checks every client makes in the same words: work asked of a closed connection, and a statement
// whose parameters do not match the count its caller gave or the values bound to it, and a text a client
// would cut at U+0000. Stateless.
// Lower-case name: free functions, no class to name the file after.
#include <cstddef>
#include <span>
#include <string_view>

#include "db/access/PreparedStatement.h"

// Throws DatabaseError: the connection was closed before this call.
[[noreturn]] void throw_closed_connection();

// At prepare: throws DatabaseError unless the statement's own count of parameters `found` is `declared`.
void check_parameter_count(size_t found, size_t declared);

// At execute: throws DatabaseError unless `given` values fill the statement's `expected` parameters.
void check_value_count(size_t expected, size_t given);

// At execute, for a client that would cut a text at U+0000 (Connection::stores_nul_in_text): throws
// DatabaseError naming `client` when a value holds that character.
void check_no_nul(std::span<const Value> values, std::string_view client);
