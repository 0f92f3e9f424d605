#pragma once
// Lets GoogleTest print a DatabaseKind by the text the user sees, in failure messages and test names.
// Stateless.
// Lower-case name: free functions, no class to name the file after.
#include <ostream>

#include "db/access/DatabaseKind.h"

inline void PrintTo(DatabaseKind kind, std::ostream* out) { *out << display_name(kind); }
