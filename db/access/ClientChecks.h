#pragma once
// The checks every client makes in the same words: work asked of a closed connection, and a statement
// whose parameters do not match the count its caller gave or the values bound to it. Stateless.
#include <cstddef>

// Throws DatabaseError: the connection was closed before this call.
[[noreturn]] void throw_closed_connection();

// At prepare: throws DatabaseError unless the statement's own count of parameters `found` is `declared`.
void check_parameter_count(size_t found, size_t declared);

// At execute: throws DatabaseError unless `given` values fill the statement's `expected` parameters.
void check_value_count(size_t expected, size_t given);
