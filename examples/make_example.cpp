// Writes the example of the README: exemplo.db (tables clientes and pedidos, empty) and the files
// clientes.csv and clientes.xlsx with the same rows. Usage: make_example OUTPUT_FOLDER
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tools/output_folder.h"

namespace {

// One client row, every value as text. An empty observacao becomes an empty CSV field and no cell
// at all in the workbook.
struct Client {
  const char* nome;
  const char* cidade;
  const char* nascimento;
  const char* saldo;
  const char* observacao;
};

const std::vector<Client> kClients = {
    {"Ana Conceição", "São Paulo", "1985-03-12", "1520.75", "cliente antiga"},
    {"João Araújo", "Belém", "1990-11-02", "89.90", ""},
    {"Maria das Graças", "Florianópolis", "1978-07-30", "12000.00", "VIP"},
    {"Pedro Gonçalves", "Goiânia", "2001-01-15", "0.00", ""},
    {"Luíza Ribeiro", "Maceió", "1995-05-21", "350.40", "pagamento em dia"},
    {"Antônio Simões", "São Luís", "1969-12-08", "4210.10", ""},
    {"Beatriz Magalhães", "Ribeirão Preto", "1988-09-17", "77.00", "novo endereço"},
    {"Caio Lóssio", "Juazeiro do Norte", "2003-04-04", "15.50", ""},
};

// Any SQLite failure prints the connection's message and ends the program with status 1.
void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

void write_database(const std::filesystem::path& path) {
  // The old file is removed first, because sqlite3_open would open it and the CREATE TABLE
  // statements would then fail on tables already present.
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  check(sqlite3_open(path.c_str(), &db), db);
  // sqlite3_exec runs both statements in the string in order; the tables are left without rows.
  check(sqlite3_exec(db,
                     "CREATE TABLE clientes (id INTEGER PRIMARY KEY AUTOINCREMENT, nome VARCHAR(80) NOT NULL, "
                     "cidade VARCHAR(60), nascimento DATE, saldo NUMERIC(10,2), observacao TEXT);"
                     "CREATE TABLE pedidos (numero INTEGER PRIMARY KEY, cliente VARCHAR(80), valor NUMERIC(10,2),"
                     " data_pedido DATE);",
                     nullptr, nullptr, nullptr),
        db);
  sqlite3_close(db);
}

void write_csv(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  // The header and the records end in CRLF. Fields are not quoted, so no value in kClients may
  // hold a comma, a quote or a line break.
  out << "Nome,Cidade,Nascimento,Saldo,Observação\r\n";
  for (const auto& c : kClients)
    out << c.nome << ',' << c.cidade << ',' << c.nascimento << ',' << c.saldo << ',' << c.observacao << "\r\n";
}

void write_xlsx(const std::filesystem::path& path) {
  lxw_workbook* wb = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Clientes");
  const char* headers[] = {"Nome", "Cidade", "Nascimento", "Saldo", "Observação"};
  for (int col = 0; col < 5; ++col) worksheet_write_string(ws, 0, col, headers[col], nullptr);
  lxw_format* date = workbook_add_format(wb);
  format_set_num_format(date, "yyyy-mm-dd");
  int row = 1;
  for (const auto& c : kClients) {
    worksheet_write_string(ws, row, 0, c.nome, nullptr);
    worksheet_write_string(ws, row, 1, c.cidade, nullptr);
    int y, m, d;
    // The date is split as year-month-day; for example, "1985-03-12" gives 1985, 3 and 12, written
    // with the yyyy-mm-dd format.
    std::sscanf(c.nascimento, "%d-%d-%d", &y, &m, &d);
    lxw_datetime when = {y, m, d, 0, 0, 0};
    worksheet_write_datetime(ws, row, 2, &when, date);
    // The balance is written as a number, so "89.90" is stored as 89.9 and shown by the cell's
    // default format.
    worksheet_write_number(ws, row, 3, std::stod(c.saldo), nullptr);
    if (*c.observacao) worksheet_write_string(ws, row, 4, c.observacao, nullptr);
    ++row;
  }
  // The workbook is written to disk only on close, so a write failure shows up here and exits with
  // status 1.
  if (workbook_close(wb) != LXW_NO_ERROR) {
    std::fprintf(stderr, "xlsxwriter: could not write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = output_folder(argc, argv, 1, "PASTA");
  // Status 2 when output_folder yields no folder from the arguments.
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;
  write_database(out / "exemplo.db");
  write_csv(out / "clientes.csv");
  write_xlsx(out / "clientes.xlsx");
  return 0;
}
