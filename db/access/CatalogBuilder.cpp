#include "db/access/CatalogBuilder.h"

#include <string>
#include <utility>

namespace {

// 1000000 as "1.000.000".
std::string grouped(size_t n) {
  std::string digits = std::to_string(n);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ".");
  return digits;
}

std::string bytes_text(size_t n) {
  constexpr size_t kMiB = size_t{1} << 20;
  return n % kMiB == 0 ? grouped(n / kMiB) + " MiB" : grouped(n) + " bytes";
}

size_t bytes_of(const TextRow& row) {
  size_t bytes = 0;
  for (const auto& value : row) bytes += value ? value->size() : 0;
  return bytes;
}

}  // namespace

void CatalogBuilder::add(TextRow row) {
  // Our own query asks for three columns; a server that sends another shape is not to be believed.
  if (row.size() != 3)
    throw DatabaseError("a resposta do servidor está malformada: uma linha do catálogo veio com " +
                        std::to_string(row.size()) + (row.size() == 1 ? " coluna" : " colunas") + " em vez de 3");
  bytes_ += bytes_of(row);
  if (bytes_ > limits_.bytes) throw_past_limit(bytes_text(limits_.bytes) + " de nomes e tipos");
  std::string table = row[0].value_or("");
  if (!open_ || table != current_) {
    if (++table_count_ > limits_.tables) throw_past_limit(grouped(limits_.tables) + " tabelas");
    close_table();
    current_ = std::move(table);
    open_ = true;
  }
  if (!row[1]) return;
  if (++column_count_ > limits_.columns) throw_past_limit(grouped(limits_.columns) + " colunas");
  columns_.push_back({std::move(*row[1]), row[2].value_or("")});
}

TableStructure CatalogBuilder::finish() && {
  close_table();
  return std::move(structure_);
}

void CatalogBuilder::close_table() {
  if (open_) structure_.add_table(std::move(current_), std::move(columns_));
  current_.clear();
  columns_.clear();
  open_ = false;
}

void CatalogBuilder::throw_past_limit(const std::string& what) const {
  throw DatabaseError("a resposta do servidor passou do limite do catálogo (mais de " + what +
                      "); a leitura foi interrompida");
}
