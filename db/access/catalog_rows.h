#pragma once
// Turns the rows of a catalog query into a TableStructure; shared by the server clients' readers.
// Stateless.
// Lower-case name: free functions, no class to name the file after.
#include <vector>

#include "db/access/TableStructure.h"
#include "db/access/Connection.h"

// Each row is (table name, column name or null for a table without columns, type text), grouped by table
// in the order the tables should appear, columns in column order. A row of another width throws DatabaseError
// ("a resposta do servidor está malformada: ...").
TableStructure structure_from_catalog_rows(std::vector<TextRow> rows);
