// Generates the small files that once made the reader ask for gigabytes, for the memory figures:
//   gen_hostile OUT_DIR
// writes OUT_DIR/cabecalho_largo.csv (a header of 100,000 fields, then 1,000,000 lines of one field),
// cabecalho_largo.xlsx (one header in XFD1, then 1,000,000 rows of one cell in column A) and
// textos_vazios.xlsx (a shared-string part of 100,000,000 empty items, about 500 MB of XML that
// compress to a few MB, and a sheet that uses two of them). The XML parts stream into the archive.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "tests/support/ZipWriter.h"
#include "tests/support/workbook_xml.h"
#include "tools/output_folder.h"

namespace {

constexpr const char* kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// The parts every workbook here has: one sheet, and a shared-string part when asked.
void add_frame(ZipWriter& archive, bool shared_strings) {
  archive.add("[Content_Types].xml",
              std::string(kHead) + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
  archive.add("_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml")));
  archive.add("xl/workbook.xml",
              std::string(kHead) + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRelationshipTypes +
                  "\"><sheets><sheet name=\"Dados\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  std::string body = relationship("rId1", "worksheet", "worksheets/sheet1.xml");
  if (shared_strings) body += relationship("rId2", "sharedStrings", "sharedStrings.xml");
  archive.add("xl/_rels/workbook.xml.rels", relationships(body));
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
                       sheet("<row r=\"1\"><c r=\"XFD1\" t=\"inlineStr\"><is><t>ultima</t></is></c></row>",
                             1'000'001, [](uint64_t n, std::string& out) {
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

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::filesystem::path> folder = output_folder(argc, argv, 1, "PASTA");
  if (!folder) return 2;
  const std::filesystem::path& out = *folder;
  try {
    write_wide_csv(out / "cabecalho_largo.csv");
    write_wide_xlsx(out / "cabecalho_largo.xlsx");
    write_empty_strings_xlsx(out / "textos_vazios.xlsx");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "gen_hostile: %s\n", e.what());
    return 1;
  }
  return 0;
}
