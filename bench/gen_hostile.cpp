// Generates the small files that once made the reader ask for gigabytes, for the memory figures:
//   gen_hostile OUT_DIR
// writes OUT_DIR/cabecalho_largo.csv (a header of 100,000 fields, then 1,000,000 lines of one field),
// cabecalho_largo.xlsx (one header in XFD1, then 1,000,000 rows of one cell in column A) and
// textos_vazios.xlsx (a shared-string part of 100,000,000 empty items, about 500 MB of XML that
// compress to a few MB, and a sheet that uses two of them), and these, each a few MB at most:
//   texto_compartilhado.xlsx  one 8 MiB shared string named by 2,000 cells (rows 2-2001 of column A)
//   texto_de_1gib.xlsx        1,023 MiB of text in one inline-string cell (A2)
//   linhas_pequenas.xlsx      a sheet of 1,023 MiB: a header, then rows of one one-digit cell (kSmallRows)
//   folhas_vazias.xlsx        a workbook part of 1,023 MiB: the sheet, then <sheet/> over and over
//   relacoes_vazias.xlsx      the workbook's relationships, then <Relationship/> over 1,023 MiB
//   aninhamento.xlsx          a sheet whose rows are followed by elements nested 10,000,000 deep
//   numeros_grandes.xlsx      a header, then 1,000,000 rows of one cell holding 1.7e308
//   campos_vazios.csv         a header, then one line of 9,000,000 commas (9,000,001 empty fields)
//   tamanho_mentiroso.xlsx    linhas_pequenas' sheet and one row more, its sizes in the archive set to 100
//   linha_longa.csv           a header, then one line of 1,023 MiB of text
//   linhas_vazias.csv         8 headers, then 10,000,000 lines of 7 commas and 10,000,000 empty lines (90 MB)
// The XML parts stream into the archive.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <iterator>
#include <string>
#include <string_view>

#include "tests/support/ZipWriter.h"
#include "tests/support/workbook_xml.h"
#include "tools/output_folder.h"

namespace {

constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The parts every workbook here has: one sheet, and a shared-string part when asked; `own_part` is left out
// for the caller to write.
void add_frame(ZipWriter& archive, bool shared_strings, std::string_view own_part = {}) {
  archive.add("[Content_Types].xml",
              std::string(kHead) + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
  archive.add("_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml")));
  if (own_part != "xl/workbook.xml")
    archive.add("xl/workbook.xml",
                std::string(kHead) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelationshipTypes +
                    "\"><sheets><sheet name=\"Dados\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  std::string body = relationship("rId1", "worksheet", "worksheets/sheet1.xml");
  if (shared_strings) body += relationship("rId2", "sharedStrings", "sharedStrings.xml");
  if (own_part != "xl/_rels/workbook.xml.rels") archive.add("xl/_rels/workbook.xml.rels", relationships(body));
}

// A sheet part: the header row's XML, then rows 2..last from row(n, out).
std::function<bool(std::string&)> sheet(std::string header_row, uint64_t last,
                                        std::function<void(uint64_t, std::string&)> row) {
  return [header_row = std::move(header_row), last, row = std::move(row), n = uint64_t{0},
          done = false](std::string& out) mutable {
    if (done) return false;
    if (n == 0) {
      out += std::string(kHead) + "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + header_row;
      n = 2;
    } else if (n > last) {
      out += "</sheetData></worksheet>";
      done = true;
    } else {
      for (const uint64_t end = std::min(last + 1, n + 10'000); n < end; ++n) row(n, out);
    }
    return true;
  };
}

void write_wide_csv(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  for (int k = 0; k < 100'000; ++k) out << (k ? ",c" : "c") << k;
  out << '\n';
  for (int i = 0; i < 1'000'000; ++i) out << i % 10 << '\n';
}

void write_wide_xlsx(const std::filesystem::path& path) {
  ZipWriter archive(path.string());
  add_frame(archive, false);
  archive.add_streamed("xl/worksheets/sheet1.xml",
                       sheet("<row r=\"1\"><c r=\"XFD1\" t=\"inlineStr\"><is><t>ultima</t></is></c></row>", 1'000'001,
                             [](uint64_t n, std::string& out) {
                               const std::string r = std::to_string(n);
                               out += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + r + "</v></c></row>";
                             }));
  archive.close();
}

constexpr uint64_t kEmptyItems = 100'000'000;

void write_empty_strings_xlsx(const std::filesystem::path& path) {
  ZipWriter archive(path.string());
  add_frame(archive, true);
  auto items = [n = uint64_t{0}, started = false, done = false](std::string& out) mutable {
    if (done) return false;
    if (!started) {
      out += std::string(kHead) + "<sst xmlns=\"" + kMain + "\">";
      started = true;
    } else if (n == kEmptyItems) {
      out += "</sst>";
      done = true;
    } else {
      for (const uint64_t end = std::min(kEmptyItems, n + 100'000); n < end; ++n) out += "<si/>";
    }
    return true;
  };
  archive.add_streamed("xl/sharedStrings.xml", items);
  // The header, then a row that uses the last item.
  const std::string header = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>texto</t></is></c></row>";
  archive.add_streamed("xl/worksheets/sheet1.xml", sheet(header, 2, [](uint64_t, std::string& out) {
                         out += "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>" + std::to_string(kEmptyItems - 1) +
                                "</v></c></row>";
                       }));
  archive.close();
}

constexpr uint64_t kMiB = uint64_t{1} << 20;
constexpr uint64_t kPartBytes = 1023 * kMiB;  // just under the reader's limit for one part
constexpr std::string_view kSmallRow = "<row><c><v>7</v></c></row>";
constexpr uint64_t kSmallRows = (kPartBytes - 4096) / kSmallRow.size();

// A part: `head`, then `unit` repeated `count` times, then `tail`, streamed in pieces of about 1 MiB.
ZipWriter::NextPiece repeated(std::string head, std::string unit, uint64_t count, std::string tail) {
  return [head = std::move(head), unit = std::move(unit), count, tail = std::move(tail), n = uint64_t{0},
          stage = 0](std::string& out) mutable {
    if (stage == 0) {
      out += head;
      stage = 1;
    } else if (stage == 1 && n < count) {
      for (const uint64_t end = std::min(count, n + std::max<uint64_t>(1, kMiB / std::max<size_t>(1, unit.size())));
           n < end; ++n)
        out += unit;
    } else if (stage == 1) {
      out += tail;
      stage = 2;
    } else {
      return false;
    }
    return true;
  };
}

const std::string kHeaderRow = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>texto</t></is></c></row>";
std::string sheet_head() { return std::string(kHead) + "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + kHeaderRow; }
constexpr const char* kSheetTail = "</sheetData></worksheet>";

void write_shared_text_xlsx(const std::filesystem::path& path) {
  ZipWriter archive(path.string());
  add_frame(archive, true);
  archive.add_streamed("xl/sharedStrings.xml", repeated(std::string(kHead) + "<sst xmlns=\"" + kMain + "\"><si><t>",
                                                        "x", 8 * kMiB, "</t></si></sst>"));
  archive.add_streamed("xl/worksheets/sheet1.xml", sheet(kHeaderRow, 2'001, [](uint64_t n, std::string& out) {
                         const std::string r = std::to_string(n);
                         out += "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>0</v></c></row>";
                       }));
  archive.close();
}

void write_one_gib_text_xlsx(const std::filesystem::path& path) {
  ZipWriter archive(path.string());
  add_frame(archive, false);
  archive.add_streamed("xl/worksheets/sheet1.xml",
                       repeated(sheet_head() + "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>", "x",
                                kPartBytes - 4096, std::string("</t></is></c></row>") + kSheetTail));
  archive.close();
}

void write_small_rows_xlsx(const std::filesystem::path& path, uint64_t rows) {
  ZipWriter archive(path.string());
  add_frame(archive, false);
  archive.add_streamed("xl/worksheets/sheet1.xml", repeated(sheet_head(), std::string(kSmallRow), rows, kSheetTail));
  archive.close();
}

void write_empty_sheets_xlsx(const std::filesystem::path& path) {
  ZipWriter archive(path.string());
  add_frame(archive, false, "xl/workbook.xml");
  archive.add_streamed("xl/workbook.xml", repeated(std::string(kHead) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" +
                                                       kRelationshipTypes +
                                                       "\"><sheets><sheet name=\"Dados\" sheetId=\"1\" r:id=\"rId1\"/>",
                                                   "<sheet/>", (kPartBytes - 4096) / 8, "</sheets></workbook>"));
  archive.add("xl/worksheets/sheet1.xml", std::string(sheet_head()) + kSheetTail);
  archive.close();
}

void write_empty_relationships_xlsx(const std::filesystem::path& path) {
  ZipWriter archive(path.string());
  add_frame(archive, false, "xl/_rels/workbook.xml.rels");
  archive.add_streamed(
      "xl/_rels/workbook.xml.rels",
      repeated(std::string(kHead) +
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                   relationship("rId1", "worksheet", "worksheets/sheet1.xml"),
               "<Relationship/>", (kPartBytes - 4096) / 15, "</Relationships>"));
  archive.add("xl/worksheets/sheet1.xml", std::string(sheet_head()) + kSheetTail);
  archive.close();
}

void write_deep_nesting_xlsx(const std::filesystem::path& path) {
  constexpr uint64_t kDepth = 10'000'000;
  ZipWriter archive(path.string());
  add_frame(archive, false);
  auto nesting =
      [opened = repeated(sheet_head() + "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row></sheetData>", "<a>", kDepth, ""),
       closed = repeated("", "</a>", kDepth, "</worksheet>"), first = true](std::string& out) mutable {
        if (first && opened(out)) return true;
        first = false;
        return closed(out);
      };
  archive.add_streamed("xl/worksheets/sheet1.xml", nesting);
  archive.close();
}

void write_huge_numbers_xlsx(const std::filesystem::path& path) {
  ZipWriter archive(path.string());
  add_frame(archive, false);
  archive.add_streamed("xl/worksheets/sheet1.xml",
                       repeated(sheet_head(), "<row><c><v>1.7e308</v></c></row>", 1'000'000, kSheetTail));
  archive.close();
}

void write_empty_fields_csv(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "a\n" << std::string(9'000'000, ',') << '\n';
}

void write_long_line_csv(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "texto\n";
  const std::string block(kMiB, 'y');
  for (int k = 0; k < 1023; ++k) out << block;
  out << '\n';
}

void write_empty_lines_csv(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  out << "a,b,c,d,e,f,g,h\n";
  std::string block;
  for (int k = 0; k < 10'000; ++k) block += ",,,,,,,\n\n";
  for (int k = 0; k < 1'000; ++k) out << block;
}

// Sets every size the archive gives for `part` (local header, central directory, data descriptor) to 100.
void claim_hundred_bytes(const std::filesystem::path& path, const std::string& part) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const uint32_t hundred = 100;
  auto patch = [&](const char* signature, size_t size_offset, size_t name_offset, bool descriptor) {
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
      if (!descriptor && bytes.compare(at + name_offset, part.size(), part) != 0) continue;
      std::memcpy(bytes.data() + at + size_offset, &hundred, sizeof hundred);
    }
  };
  patch("PK\x03\x04", 22, 30, false);
  patch("PK\x01\x02", 24, 46, false);
  patch("PK\x07\x08", 12, 0, true);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = output_folder(argc, argv, 1, "PASTA");
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;
  try {
    write_wide_csv(out / "cabecalho_largo.csv");
    write_wide_xlsx(out / "cabecalho_largo.xlsx");
    write_empty_strings_xlsx(out / "textos_vazios.xlsx");
    write_shared_text_xlsx(out / "texto_compartilhado.xlsx");
    write_one_gib_text_xlsx(out / "texto_de_1gib.xlsx");
    write_small_rows_xlsx(out / "linhas_pequenas.xlsx", kSmallRows);
    write_empty_sheets_xlsx(out / "folhas_vazias.xlsx");
    write_empty_relationships_xlsx(out / "relacoes_vazias.xlsx");
    write_deep_nesting_xlsx(out / "aninhamento.xlsx");
    write_huge_numbers_xlsx(out / "numeros_grandes.xlsx");
    write_empty_fields_csv(out / "campos_vazios.csv");
    write_small_rows_xlsx(out / "tamanho_mentiroso.xlsx", kSmallRows + 1'000'000);
    claim_hundred_bytes(out / "tamanho_mentiroso.xlsx", "xl/worksheets/sheet1.xml");
    write_long_line_csv(out / "linha_longa.csv");
    write_empty_lines_csv(out / "linhas_vazias.csv");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_hostile: %s\n", e.what());
    return 1;
  }
  return 0;
}
