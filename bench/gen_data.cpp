// Generates the benchmark's input files deterministically:
//   gen_data OUT_DIR ROWS
// writes OUT_DIR/clientes.csv (UTF-8), clientes_1252.csv (the same rows in WINDOWS-1252),
// clientes_ruins.csv (the same rows with every 100th one missing its NOT NULL name),
// clientes_todas_ruins.csv (every row missing it) and
// clientes.xlsx (ROWS / 5 rows, made with libxlsxwriter).
#include <xlsxwriter.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tools/output_folder.h"

namespace {

// The accented names make the WINDOWS-1252 file differ from the UTF-8 one byte for byte.
const std::vector<std::string> kFirst = {"Ana",     "João",      "Maria",     "José",    "Antônio", "Francisca",
                                         "Luíza",   "Conceição", "Sebastião", "Gonçalo", "Inês",    "Tânia",
                                         "Cláudio", "Márcia",    "Raimundo",  "Lúcia"};
const std::vector<std::string> kLast = {"Silva",     "Santos",  "Araújo",   "Gonçalves", "Simões",  "Magalhães",
                                        "Conceição", "Brandão", "Assunção", "Galvão",    "Pereira", "Lóssio"};
const std::vector<std::string> kCities = {"São Paulo",     "Belém",          "Goiânia", "Maceió", "São Luís",
                                          "Florianópolis", "Ribeirão Preto", "Vitória", "Cuiabá", "Niterói"};
// Two of the eight notes are empty, so about a quarter of the rows leave observacao blank.
const std::vector<std::string> kNotes = {
    "",    "cliente antiga",   "pagamento em dia", "endereço novo", "atenção: ligar à tarde", "",
    "VIP", "promoção de verão"};

// The seed is fixed, so each run writes the same files for the same ROWS.
class Random {
 public:
  uint32_t next() {
    // This is a 64-bit linear congruential step that wraps through unsigned overflow. Shifting
    // right by 33 keeps the top 31 bits, so next() is always below 2^31.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33);
  }
  template <class T>
  const T& pick(const std::vector<T>& v) {
    return v[next() % v.size()];
  }

 private:
  uint64_t state_ = 20261216;
};

struct Row {
  std::string fields[8];
};

Row make_row(Random& r, uint64_t i) {
  Row row;
  // The id is i + 1, so ids run from 1 to ROWS and each e-mail is unique through it.
  row.fields[0] = std::to_string(i + 1);
  row.fields[1] = r.pick(kFirst) + " " + r.pick(kLast) + " " + r.pick(kLast);
  row.fields[2] = r.pick(kCities);
  char date[16];
  // The year runs 1940 to 2004, the month 1 to 12, and the day 1 to 28, so every date exists in
  // every month.
  std::snprintf(date, sizeof date, "%04u-%02u-%02u", 1940 + r.next() % 65, 1 + r.next() % 12, 1 + r.next() % 28);
  row.fields[3] = date;
  char money[32];
  // The balance runs from 0.00 to 99999.99, always with two decimals.
  std::snprintf(money, sizeof money, "%u.%02u", r.next() % 100000, r.next() % 100);
  row.fields[4] = money;
  row.fields[5] = std::to_string(r.next() % 1000);
  row.fields[6] = "cliente" + std::to_string(i + 1) + "@exemplo.com.br";
  row.fields[7] = r.pick(kNotes);
  return row;
}

// Every character we write lies in U+0000..U+00FF, where WINDOWS-1252 and Latin-1 agree.
std::string to_1252(const std::string& utf8) {
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80)
      out.push_back(static_cast<char>(b));
    else {
      // A byte of 0x80 or above is taken as the lead of a two-byte sequence. For example, "ã" is
      // C3 A3, and (0x03 << 6) | 0x23 gives 0xE3.
      const auto b1 = static_cast<unsigned char>(utf8[++i]);
      out.push_back(static_cast<char>(((b & 0x1F) << 6) | (b1 & 0x3F)));
    }
  }
  return out;
}

// All four CSV files share this header.
const char* kHeader = "id,nome,cidade,nascimento,saldo,quantidade,email,observacao\n";

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = output_folder(argc, argv, 2, "PASTA LINHAS");
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;
  // ROWS is parsed only after the folder check. A value that is not a number throws out of main.
  const uint64_t rows = std::stoull(argv[2]);

  // Binary mode writes '\n' as it is, with no newline translation.
  std::ofstream utf8(out / "clientes.csv", std::ios::binary);
  std::ofstream cp1252(out / "clientes_1252.csv", std::ios::binary);
  std::ofstream bad(out / "clientes_ruins.csv", std::ios::binary);
  std::ofstream all_bad(out / "clientes_todas_ruins.csv", std::ios::binary);
  utf8 << kHeader;
  cp1252 << kHeader;
  bad << kHeader;
  all_bad << kHeader;

  lxw_workbook_options options = {};
  // In constant-memory mode libxlsxwriter needs the rows written in increasing order. The loop
  // below keeps that order by writing row i + 1.
  options.constant_memory = LXW_TRUE;
  const std::string xlsx_path = (out / "clientes.xlsx").string();
  lxw_workbook* wb = workbook_new_opt(xlsx_path.c_str(), &options);
  lxw_worksheet* ws = workbook_add_worksheet(wb, "Clientes");
  const char* names[] = {"id", "nome", "cidade", "nascimento", "saldo", "quantidade", "email", "observacao"};
  for (int c = 0; c < 8; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), names[c], nullptr);
  // For example, ROWS = 1000 gives 200 data rows under the header.
  const uint64_t xlsx_rows = rows / 5;

  Random random;
  std::string line;
  for (uint64_t i = 0; i < rows; ++i) {
    const Row row = make_row(random, i);
    line.clear();
    for (int c = 0; c < 8; ++c) {
      if (c) line.push_back(',');
      line += row.fields[c];
    }
    line.push_back('\n');
    utf8 << line;
    cp1252 << to_1252(line);
    // The id, an empty name and then the other fields give "id,,cidade,..." with the name column
    // empty.
    std::string broken = row.fields[0] + ",";
    for (int c = 2; c < 8; ++c) broken += "," + row.fields[c];
    broken.push_back('\n');
    // This condition breaks ids 100, 200 and so on, so ROWS = 1000 gives 10 bad rows.
    bad << (i % 100 == 99 ? broken : line);
    all_bad << broken;
    if (i < xlsx_rows) {
      const auto r = static_cast<lxw_row_t>(i + 1);
      worksheet_write_number(ws, r, 0, static_cast<double>(i + 1), nullptr);
      for (int c = 1; c < 8; ++c) {
        // Saldo and quantidade are written as numbers. An empty text, such as a blank note, writes
        // no cell at all.
        if (c == 4)
          worksheet_write_number(ws, r, 4, std::stod(row.fields[4]), nullptr);
        else if (c == 5)
          worksheet_write_number(ws, r, 5, std::stod(row.fields[5]), nullptr);
        else if (!row.fields[c].empty())
          worksheet_write_string(ws, r, static_cast<lxw_col_t>(c), row.fields[c].c_str(), nullptr);
      }
    }
  }
  // workbook_close writes the .xlsx file, and it is the only write here whose error sets the exit
  // status.
  if (workbook_close(wb) != LXW_NO_ERROR) {
    std::fprintf(stderr, "xlsxwriter falhou\n");
    return 1;
  }
  return 0;
}
