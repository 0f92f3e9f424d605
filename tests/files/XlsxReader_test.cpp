/*
 * Tests FileImporter::read_excel from file to result. Each test builds a workbook, either with
 * libxlsxwriter or part by part through HandWorkbook and write_zip. It then reads the workbook
 * back through read() and compares the headers, the cell texts and the message boxes shown. The
 * first sheet row gives the headers, and later rows become Cells, with null for a cell that holds
 * no value. A failed read shows one "Erro" box and leaves headers and rows empty, which
 * expect_failure checks. Some tests go below the importer to XlsxArchive and XlsxSharedStrings, or
 * patch the archive's bytes, to test limits, memory use, duplicate parts, cancelling and progress.
 */
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/FileImporter.h"
#include "files/XlsxArchive.h"
#include "files/XlsxSharedStrings.h"
#include "files/XlsxXmlStream.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/system_files.h"
#include "tests/support/test_env.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipWriter.h"
#include "tests/support/workbook_xml.h"

namespace {

namespace fs = std::filesystem;
using Cells = std::vector<std::vector<std::optional<std::string>>>;
using Parts = ZipParts;

// An empty optional that stands for a null cell inside the Cells initializer lists.
const std::optional<std::string> kNull;
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// What a read gave, in a form that EXPECT_EQ can compare and print: headers, every row copied into
// owned strings, and every box the importer showed.
struct Read {
  std::vector<std::string> headers;
  Cells rows;
  std::vector<RecordedBox> boxes;
};

// Runs read_excel with its messages recorded, then copies each cell out of the Rows view, keeping
// null where the view has no value.
Read read(const std::string& path) {
  RecordingMessages messages;
  FileContents contents = FileImporter::read_excel(path, messages);
  Read out{contents.headers, {}, messages.boxes};
  // Null rows become an exception here. The failure tests call this function and then expect empty
  // rows, so a failed read must give empty rows, not null ones.
  if (!contents.rows) throw std::runtime_error("read_excel returned null rows");
  for (size_t i = 0; i < contents.rows->size(); ++i) {
    const Rows::Row row = (*contents.rows)[i];
    std::vector<std::optional<std::string>> cells;
    for (size_t k = 0; k < row.size(); ++k) {
      const auto cell = row[k];
      cells.push_back(cell ? std::optional<std::string>(std::string(*cell)) : std::nullopt);
    }
    out.rows.push_back(cells);
  }
  return out;
}

// Wraps row elements in a worksheet of the main namespace. The dimension always says A1, even for
// sheets whose cells reach much further.
std::string sheet(const std::string& rows) {
  return xml(std::string("<worksheet xmlns=\"") + kMain + "\"><dimension ref=\"A1\"/><sheetData>" + rows +
             "</sheetData></worksheet>");
}

// A workbook of one sheet, with optional shared strings, styles and workbook properties.
struct HandWorkbook {
  std::string sheet_xml;
  std::string shared_strings;  // the <si> items, or empty for no shared string part
  std::string styles;          // the styleSheet's children, or empty for no styles part
  bool date1904 = false;
  std::string workbook_xml;  // the whole workbook part, or empty for one built from date1904
  std::string ns = kMain;    // the main namespace of the workbook, shared strings and styles parts

  // The parts come in a fixed order: content types, the package relationships pointing to
  // xl/workbook.xml, the workbook, then the sheet as rId1. Optional shared strings (rId2) and
  // styles (rId3) follow, and each one also adds its relationship to book_relationships.
  Parts parts() const {
    std::string book_relationships = relationship("rId1", "worksheet", "worksheets/sheet1.xml");
    Parts parts = {
        {"[Content_Types].xml", xml("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")},
        {"_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/workbook.xml",
         !workbook_xml.empty()
             ? workbook_xml
             : xml("<workbook xmlns=\"" + ns + "\" xmlns:r=\"" + kRelationshipTypes + "\">" +
                   (date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>") +
                   "<sheets><sheet name=\"Dados\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>")},
        {"xl/worksheets/sheet1.xml", sheet_xml},
    };
    // An empty shared_strings leaves out both the part and its relationship, so a cell of type "s"
    // in such a book has no table to look up.
    if (!shared_strings.empty()) {
      book_relationships += relationship("rId2", "sharedStrings", "sharedStrings.xml");
      parts.push_back({"xl/sharedStrings.xml", xml("<sst xmlns=\"" + ns + "\">" + shared_strings + "</sst>")});
    }
    if (!styles.empty()) {
      book_relationships += relationship("rId3", "styles", "styles.xml");
      parts.push_back({"xl/styles.xml", xml("<styleSheet xmlns=\"" + ns + "\">" + styles + "</styleSheet>")});
    }
    // The workbook relationships part goes in last, once both optional relationships are known.
    parts.push_back({"xl/_rels/workbook.xml.rels", relationships(book_relationships)});
    return parts;
  }
};

HandWorkbook sheet_only(const std::string& sheet_xml) {
  HandWorkbook book;
  book.sheet_xml = sheet_xml;
  return book;
}

// xml:space="preserve" keeps leading and trailing spaces in the XML itself, so any trimming a test
// sees is done by the reader.
std::string inline_text(const std::string& ref, const std::string& text) {
  return "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + text + "</t></is></c>";
}
// Style 0 writes no s attribute, so the cell uses the first entry of cellXfs, as it would with
// s="0".
std::string number(const std::string& ref, const std::string& v, int style = 0) {
  return "<c r=\"" + ref + "\"" + (style ? " s=\"" + std::to_string(style) + "\"" : "") + "><v>" + v + "</v></c>";
}

// Each test gets a fresh TempDir. read_hand always writes hand.xlsx in it, so several reads within
// one test overwrite the same file.
class XlsxReader : public ::testing::Test {
 protected:
  Read read_hand(const HandWorkbook& book) {
    const std::string path = folder_.file("hand.xlsx");
    write_zip(path, book.parts());
    return read(path);
  }
  Read read_sheet(const std::string& rows) { return read_hand(sheet_only(sheet(rows))); }

  TempDir folder_;
};

// ---- Workbooks written by libxlsxwriter

TEST_F(XlsxReader, ValuesOfAWrittenWorkbook) {
  const std::string path = folder_.file("values.xlsx");
  lxw_workbook* book = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(book, "Valores");
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "dd/mm/yyyy");
  lxw_format* date_time = workbook_add_format(book);
  format_set_num_format(date_time, "yyyy-mm-dd hh:mm:ss");
  lxw_format* time = workbook_add_format(book);
  format_set_num_format(time, "hh:mm");
  lxw_format* elapsed = workbook_add_format(book);
  format_set_num_format(elapsed, "[h]:mm");
  // " Texto " is trimmed to "Texto". The number written at K1 becomes the eleventh header, "42".
  const char* headers[] = {" Texto ",  "Inteiro", "Real",   "Meio",    "Data",
                           "DataHora", "Hora",    "Logico", "Formula", "Duracao"};
  for (int c = 0; c < 10; ++c) worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), headers[c], nullptr);
  worksheet_write_number(ws, 0, 10, 42, nullptr);
  // "007" is written as a string, so its leading zeros survive. 42 and 42.0 are the same double,
  // and both read as "42".
  worksheet_write_string(ws, 1, 0, "007", nullptr);
  worksheet_write_number(ws, 1, 1, 42, nullptr);
  worksheet_write_number(ws, 1, 2, 42.0, nullptr);
  worksheet_write_number(ws, 1, 3, 3.5, nullptr);
  lxw_datetime day = {2024, 3, 9, 0, 0, 0};
  worksheet_write_datetime(ws, 1, 4, &day, date);
  lxw_datetime moment = {2024, 3, 9, 13, 45, 30};
  worksheet_write_datetime(ws, 1, 5, &moment, date_time);
  // A date of year 0 is stored as a fraction of a day under the hh:mm format, so it reads as a
  // time alone: 07:30:00.
  lxw_datetime clock = {0, 0, 0, 7, 30, 0};
  worksheet_write_datetime(ws, 1, 6, &clock, time);
  worksheet_write_boolean(ws, 1, 7, 1, nullptr);
  worksheet_write_formula_num(ws, 1, 8, "=2+3", nullptr, 5);
  // 1.5 under "[h]:mm" is a duration and reads "1 day, 12:00:00". Without that format it would
  // read "1.5".
  worksheet_write_number(ws, 1, 9, 1.5, elapsed);
  worksheet_write_string(ws, 1, 10, "x", nullptr);
  // Row 3 has values only in C and H. Every other cell of that row reads as null, and the booleans
  // read as True and False.
  worksheet_write_number(ws, 2, 2, -0.25, nullptr);
  worksheet_write_boolean(ws, 2, 7, 0, nullptr);
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

  const Read r = read(path);
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(r.headers, (std::vector<std::string>{"Texto", "Inteiro", "Real", "Meio", "Data", "DataHora", "Hora",
                                                 "Logico", "Formula", "Duracao", "42"}));
  EXPECT_EQ(r.rows, (Cells{{"007", "42", "42", "3.5", "2024-03-09 00:00:00", "2024-03-09 13:45:30", "07:30:00", "True",
                            "5", "1 day, 12:00:00", "x"},
                           {kNull, kNull, "-0.25", kNull, kNull, kNull, kNull, "False", kNull, kNull, kNull}}));
}

TEST_F(XlsxReader, TheActiveSheetIsRead) {
  const std::string path = folder_.file("two.xlsx");
  lxw_workbook* book = workbook_new(path.c_str());
  lxw_worksheet* first = workbook_add_worksheet(book, "Primeira");
  lxw_worksheet* second = workbook_add_worksheet(book, "Segunda");
  worksheet_write_string(first, 0, 0, "Errado", nullptr);
  worksheet_write_string(first, 1, 0, "1", nullptr);
  worksheet_write_string(second, 0, 0, "Certo", nullptr);
  worksheet_write_number(second, 1, 0, 2, nullptr);
  // Only the active sheet is read. The first sheet comes first but is not active, so its "Errado"
  // never appears.
  worksheet_activate(second);
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);

  const Read r = read(path);
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(r.headers, std::vector<std::string>{"Certo"});
  EXPECT_EQ(r.rows, (Cells{{"2"}}));
}

// ---- Hand-written workbooks, for what libxlsxwriter does not write

TEST_F(XlsxReader, CellTypesAndStoredFormulaResults) {
  HandWorkbook book;
  // Item 1 joins its rich runs into 東京, and the phonetic text in rPh is left out of the value.
  // Item 2 holds an escaped CR that is decoded to "a\rb".
  book.shared_strings =
      "<si><t>Compartilhado</t></si>"
      "<si><r><t>東</t></r><r><rPr><b/></rPr><t>京</t></r><rPh sb=\"0\" eb=\"1\"><t>トウキョウ</t></rPh></si>"
      "<si><t>a_x000D_b</t></si>";
  // The header row mixes inline strings, numbers and a shared string. In row 1, the header "7.0"
  // keeps its written text, while the same 7.0 in row 2 prints as "7".
  book.sheet_xml =
      sheet("<row r=\"1\">" + inline_text("A1", "Nome") + number("B1", "7.0") + number("C1", "42") +
            "<c r=\"D1\" t=\"s\"><v>0</v></c>" + inline_text("E1", "E") + inline_text("F1", "F") +
            inline_text("G1", "G") + inline_text("H1", "H") + inline_text("I1", "I") +
            "</row>"
            "<row r=\"2\">"
            "<c r=\"A2\" t=\"inlineStr\"><is><r><t xml:space=\"preserve\">Olá </t></r><r><t>mundo</t></r></is></c>" +
            number("B2", "7.0") +
            "<c r=\"C2\" t=\"str\"><f>\"x\"&amp;A2</f><v> texto </v></c>"
            "<c r=\"D2\" t=\"s\"><v>1</v></c>"
            "<c r=\"E2\"><f>1/0</f></c>"
            "<c r=\"F2\" t=\"e\"><f>NA()</f><v>#N/A</v></c>"
            "<c r=\"G2\" t=\"b\"><f>TRUE()</f><v>1</v></c>"
            "<c r=\"H2\" t=\"s\"><v>2</v></c>"
            "<c r=\"I2\" t=\"d\"><v>2024-03-09T10:20:30.5</v></c>"
            "</row>"
            "<row r=\"3\"><c r=\"A3\" t=\"str\"><f>A1</f></c><c r=\"B3\"><v>1.5E-5</v></c><c "
            "r=\"C3\"><v>123456789012345678901</v></c>"
            "<c r=\"D3\"><v>-17</v></c><c r=\"I3\" t=\"d\"><v>2024-03-09</v></c></row>");
  const Read r = read_hand(book);
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(r.headers, (std::vector<std::string>{"Nome", "7.0", "42", "Compartilhado", "E", "F", "G", "H", "I"}));
  // Row 2 shows several rules. Rich inline runs join into one text, and a str formula result is
  // trimmed. A formula with no stored value (E2) is null. An error keeps its text "#N/A", and a
  // type "d" cell is read from ISO text. In row 3, A3 has a formula with no value and reads as
  // null. 1.5E-5 prints as "1.5e-05", and a 21-digit integer keeps all its digits.
  EXPECT_EQ(
      r.rows,
      (Cells{{"Olá mundo", "7", "texto", "東京", kNull, "#N/A", "True", "a\rb", "2024-03-09 10:20:30.500000"},
             {kNull, "1.5e-05", "123456789012345678901", "-17", kNull, kNull, kNull, kNull, "2024-03-09 00:00:00"}}));
}

TEST_F(XlsxReader, CellsAndRowsWithoutReferencesFollowTheirOrder) {
  // A cell without r takes the column after the previous cell, and a row without r takes the
  // number after the previous row. So the fourth row gets C5 after B5, and the last row is row 6.
  // Sheet rows 3 and 4 are absent and give no record.
  const Read r = read_sheet(
      "<row><c t=\"inlineStr\"><is><t>A</t></is></c><c t=\"inlineStr\"><is><t>B</t></is></c>"
      "<c t=\"inlineStr\"><is><t>C</t></is></c><c t=\"inlineStr\"><is><t>D</t></is></c></row>"
      "<row><c><v>1</v></c><c><v>2</v></c></row>"
      "<row r=\"5\"><c r=\"B5\"><v>3</v></c><c><v>4</v></c></row>"
      "<row><c r=\"D6\"><v>5</v></c></row>");
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(r.headers, (std::vector<std::string>{"A", "B", "C", "D"}));
  EXPECT_EQ(r.rows, (Cells{{"1", "2", kNull, kNull}, {kNull, "3", "4", kNull}, {kNull, kNull, kNull, "5"}}));
}

// As the OpenXML SDK style of generator writes a sheet: one <row> element per cell, the row number repeated.
TEST_F(XlsxReader, RowsWrittenAsOneElementPerCell) {
  const Read r =
      read_sheet("<row r=\"1\">" + inline_text("A1", "Nome") + "</row><row r=\"1\">" + inline_text("B1", "Cidade") +
                 "</row><row r=\"1\">" + inline_text("C1", "UF") + "</row><row r=\"2\">" + inline_text("A2", "Ana") +
                 "</row><row r=\"2\">" + inline_text("C2", "PA") + "</row><row r=\"2\"/><row r=\"4\">" +
                 number("B4", "7") + "</row><row r=\"4\"><c><v>8</v></c></row><row><c r=\"A5\"><v>9</v></c></row>");
  EXPECT_TRUE(r.boxes.empty());
  // Row elements that repeat a number add to the same record, and an empty <row r="2"/> adds
  // nothing. The unnumbered cell in the second row-4 element follows B4 and lands in C4. The last
  // row element has no number, so it follows row 4 as row 5, where its A5 belongs.
  EXPECT_EQ(r.headers, (std::vector<std::string>{"Nome", "Cidade", "UF"}));
  EXPECT_EQ(r.rows, (Cells{{"Ana", kNull, "PA"}, {kNull, "7", "8"}, {"9", kNull, kNull}}));
}

TEST_F(XlsxReader, CustomFormats1904DatesAndPrefixedElements) {
  HandWorkbook book;
  book.date1904 = true;
  // The xf at index 0 names numFmt 0 and a cell style whose format is 14 (a date), and E2's 45000
  // still reads as a number, so the format the xf names itself decides. Id 164 is a date format
  // with quoted "/" and "às". Id 165 shows only quoted words, so it stays a number. Id 50 is
  // redefined as "0.0", and id 46 is a duration. The dxf format 166 is named by no xf, so no cell
  // uses it.
  book.styles =
      "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"dd&quot;/&quot;mm&quot;/&quot;yyyy&quot; às "
      "&quot;hh:mm\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"&quot;TRUE&quot;;&quot;TRUE&quot;;&quot;FALSE&quot;\"/>"
      "<numFmt numFmtId=\"50\" formatCode=\"0.0\"/></numFmts>"
      "<cellStyleXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellStyleXfs>"
      "<cellXfs count=\"6\"><xf numFmtId=\"0\" xfId=\"1\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
      "<xf numFmtId=\"14\"/><xf numFmtId=\"50\"/><xf numFmtId=\"46\"/></cellXfs>"
      "<dxfs count=\"1\"><dxf><numFmt numFmtId=\"166\" formatCode=\"yyyy\"/></dxf></dxfs>";
  // Every element carries the x: prefix, so the reader must match elements by namespace, not by
  // the prefix written.
  book.sheet_xml =
      xml(std::string("<x:worksheet xmlns:x=\"") + kMain +
          "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>Data</x:t></x:is></x:c>"
          "<x:c r=\"B1\" t=\"inlineStr\"><x:is><x:t>Sim</x:t></x:is></x:c>"
          "<x:c r=\"C1\" t=\"inlineStr\"><x:is><x:t>Dia</x:t></x:is></x:c>"
          "<x:c r=\"D1\" t=\"inlineStr\"><x:is><x:t>Real</x:t></x:is></x:c>"
          "<x:c r=\"E1\" t=\"inlineStr\"><x:is><x:t>Geral</x:t></x:is></x:c>"
          "<x:c r=\"F1\" t=\"inlineStr\"><x:is><x:t>Tempo</x:t></x:is></x:c></x:row>"
          "<x:row r=\"2\"><x:c r=\"A2\" s=\"1\"><x:v>43538.75</x:v></x:c><x:c r=\"B2\" s=\"2\"><x:v>1</x:v></x:c>"
          "<x:c r=\"C2\" s=\"3\"><x:v>0</x:v></x:c><x:c r=\"D2\" s=\"4\"><x:v>2.5</x:v></x:c>"
          "<x:c r=\"E2\"><x:v>45000</x:v></x:c><x:c r=\"F2\" s=\"5\"><x:v>2</x:v></x:c></x:row>"
          "</x:sheetData></x:worksheet>");
  const Read r = read_hand(book);
  EXPECT_TRUE(r.boxes.empty());
  // In the 1904 system, 43538.75 is 2023-03-15 18:00. Serial 0 under format 14 keeps its date,
  // 1904-01-01, and 2 under format 46 is "2 days, 0:00:00".
  EXPECT_EQ(r.rows, (Cells{{"2023-03-15 18:00:00", "1", "1904-01-01 00:00:00", "2.5", "45000", "2 days, 0:00:00"}}));
}

// Whole numbers keep the digits they were written with, however long; dates before 1900 are read as
// LibreOffice writes them.
TEST_F(XlsxReader, NumbersAndDatesAsTheirMakersWroteThem) {
  struct Case {
    const char* name;
    std::string v;
    int style;  // 1: a date format, 2: a time format
    std::string value;
  };
  // Whole numbers longer than 64 bits keep every digit, and a plus sign and leading zeros are
  // dropped. With a point or an exponent, the text is parsed as a double: 12345678901234567890 has
  // no exact double, and the nearest one is 12345678901234567168. A serial that no date can hold,
  // and a negative serial under a time format, both stay numbers.
  const std::vector<Case> cases = {
      {"beyond 64 bits", "12345678901234567890", 0, "12345678901234567890"},
      {"negative beyond 64 bits", "-98765432109876543210", 0, "-98765432109876543210"},
      {"plus sign and leading zeros", "+00012345678901234567890", 0, "12345678901234567890"},
      {"largest 64-bit integer", "9223372036854775807", 0, "9223372036854775807"},
      {"with a point it is a double", "12345678901234567890.0", 0, "12345678901234567168"},
      {"with an exponent it is a double", "1.2345678901234567890E19", 0, "12345678901234567168"},
      {"a date format cannot hold it", "12345678901234567890", 1, "12345678901234567890"},
      {"LibreOffice date before 1900", "-18079", 1, "1850-07-01 00:00:00"},
      {"LibreOffice date-time before 1900", "-18078.5", 1, "1850-07-01 12:00:00"},
      {"zero keeps its rule", "0", 1, "00:00:00"},
      {"negative time stays a number", "-18079", 2, "-18079"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandWorkbook book;
    // Index 1 is built-in format 14 (a date) and index 2 is format 20 (a time), matching the style
    // numbers in Case.
    book.styles = "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"20\"/></cellXfs>";
    book.sheet_xml = sheet("<row r=\"1\">" + inline_text("A1", "Valor") + "</row><row r=\"2\">" +
                           number("A2", c.v, c.style) + "</row>");
    const Read r = read_hand(book);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(r.rows, (Cells{{c.value}}));
  }
}

// The Strict main namespace must be read as the main one. The two extension namespaces and the
// compatibility namespace must not be.
constexpr const char* kStrict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
constexpr const char* kX14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
constexpr const char* kX15 = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main";
constexpr const char* kCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// xl/workbook.xml as Excel 2010 and later save it, in the 1904 date system: the main workbookPr, then in
// <extLst> an x15:workbookPr of another namespace without date1904.
std::string excel_1904_workbook() {
  // date1904 appears only on the main workbookPr. The x15:workbookPr inside extLst comes later and
  // has the same local name, so matching by name alone would let it decide and lose the 1904
  // system.
  return xml(std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationshipTypes + "\" xmlns:mc=\"" +
             kCompatibility + "\" mc:Ignorable=\"x15\" xmlns:x15=\"" + kX15 +
             "\"><fileVersion appName=\"xl\" lastEdited=\"7\" lowestEdited=\"7\" rupBuild=\"27328\"/>"
             "<workbookPr date1904=\"1\" defaultThemeVersion=\"166925\"/>"
             "<mc:AlternateContent><mc:Choice Requires=\"x15\"><x15ac:absPath url=\"C:\\Planilhas\\\" "
             "xmlns:x15ac=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac\"/></mc:Choice>"
             "</mc:AlternateContent><bookViews><workbookView xWindow=\"0\" yWindow=\"0\" windowWidth=\"28800\" "
             "windowHeight=\"12300\"/></bookViews><sheets><sheet name=\"Planilha1\" sheetId=\"1\" r:id=\"rId1\"/>"
             "</sheets><calcPr calcId=\"191029\"/><extLst><ext uri=\"{140A7094-0E35-4892-8432-C4D2E57EDEB5}\">"
             "<x15:workbookPr chartTrackingRefBase=\"1\"/></ext></extLst></workbook>");
}

// Elements of other namespaces (extensions, markup compatibility) never stand for the main elements of the
// same local name, and main elements count only under their own parents.
TEST_F(XlsxReader, ExtensionElementsNeverOverrideTheMainOnes) {
  struct Case {
    const char* name;
    HandWorkbook book;
    std::vector<std::string> headers;
    Cells rows;
  };
  // Index 1 is format 14, so value 1 in A2 reads as a date. That date shows which date system the
  // reader chose.
  const std::string date_styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
  const std::string date_cell =
      sheet("<row r=\"1\">" + inline_text("A1", "Data") + "</row><row r=\"2\">" + number("A2", "1", 1) + "</row>");
  const std::string x14 = std::string(" xmlns:x14=\"") + kX14 + "\"";
  // Each case plants lookalikes: an x14 view and sheet list, a main-namespace workbookPr date1904
  // inside extLst, x14 formats that would make A2 a date, x14 text in a shared string, an x14:si
  // item, and rows inside AlternateContent or extLst. None of them counts. The expected values are
  // what only the main elements give: 1900 dates, "1", "Ana" as item 1, and only A2 = 1.
  const std::vector<Case> cases = {
      {"the 1904 system of a current Excel",
       {date_cell, "", date_styles, false, excel_1904_workbook(), kMain},
       {"Data"},
       {{"1904-01-02 00:00:00"}}},
      {"a sheet list and a workbook view in extensions",
       {date_cell, "", date_styles, false,
        xml(std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationshipTypes + "\"" + x14 +
            "><x14:bookViews><x14:workbookView activeTab=\"1\"/></x14:bookViews><workbookPr/><bookViews>"
            "<workbookView/></bookViews><sheets><sheet name=\"Dados\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
            "<extLst><ext uri=\"{0}\"><x14:sheets><x14:sheet name=\"Falsa\" sheetId=\"2\" r:id=\"rId9\"/>"
            "</x14:sheets><workbookPr date1904=\"1\"/></ext></extLst></workbook>"),
        kMain},
       {"Data"},
       {{"1900-01-01 00:00:00"}}},
      {"number formats and cell formats in extensions",
       {date_cell, "",
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts><cellXfs count=\"1\">"
        "<xf numFmtId=\"0\"/></cellXfs><extLst><ext uri=\"{0}\"" +
            x14 +
            "><x14:numFmts><x14:numFmt numFmtId=\"0\" formatCode=\"dd/mm/yyyy\"/></x14:numFmts>"
            "<x14:cellXfs><x14:xf numFmtId=\"14\"/></x14:cellXfs></ext></extLst>",
        false, "", kMain},
       {"Data"},
       {{"1"}}},
      {"text of another namespace inside a shared string",
       {sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c></row>"),
        "<si><t>Nome</t></si><si" + x14 +
            "><r><t>Ana</t></r><x14:t>Falsa</x14:t><x14:r><t>Falsa</t></x14:r></si>"
            "<x14:si" +
            x14 + "><t>Falsa</t></x14:si><extLst><ext uri=\"{0}\"><si><t>Falsa</t></si></ext></extLst>",
        "", false, "", kMain},
       {"Nome"},
       {{"Ana"}}},
      {"rows, cells and values of another namespace",
       {xml(std::string("<worksheet xmlns=\"") + kMain + "\"" + x14 + " xmlns:mc=\"" + kCompatibility +
            "\"><sheetData><row r=\"1\">" + inline_text("A1", "A") + inline_text("B1", "B") +
            "</row><row r=\"2\"><c r=\"A2\"><v>1</v><x14:v>9</x14:v></c><x14:c r=\"B2\"><v>9</v></x14:c></row>"
            "<x14:row r=\"3\"><c r=\"A3\"><v>9</v></c></x14:row><mc:AlternateContent><mc:Choice Requires=\"x14\">"
            "<row r=\"4\"><c r=\"A4\"><v>9</v></c></row></mc:Choice></mc:AlternateContent></sheetData>"
            "<extLst><ext uri=\"{0}\"><sheetData><row r=\"5\"><c r=\"A5\"><v>9</v></c></row></sheetData></ext>"
            "</extLst></worksheet>"),
        "", "", false, "", kMain},
       {"A", "B"},
       {{"1", kNull}}},
      {"the strict namespace is the main one",
       {xml(std::string("<worksheet xmlns=\"") + kStrict +
            "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v>"
            "</c></row><row r=\"2\"><c r=\"A2\" s=\"1\"><v>1</v></c></row></sheetData></worksheet>"),
        "<si><t>Data</t></si>", date_styles, true, "", kStrict},
       {"Data"},
       {{"1904-01-02 00:00:00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read_hand(c.book);
    EXPECT_TRUE(r.boxes.empty()) << (r.boxes.empty() ? "" : r.boxes[0].text);
    EXPECT_EQ(r.headers, c.headers);
    EXPECT_EQ(r.rows, c.rows);
  }
}

// The same cells saved as Strict Open XML (ISO texts of type "d") and as transitional (serials) read alike.
TEST_F(XlsxReader, StrictAndTransitionalSavesGiveTheSameTexts) {
  // Index 1 is format 21 (a time), index 2 is 22 (a date-time) and index 3 is 46 (a duration).
  const std::string styles =
      "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"21\"/><xf numFmtId=\"22\"/><xf numFmtId=\"46\"/>"
      "</cellXfs>";
  auto book = [&](const std::string& ns, const std::string& row2) {
    HandWorkbook b;
    b.ns = ns;
    b.styles = styles;
    b.sheet_xml = xml("<worksheet xmlns=\"" + ns + "\"><sheetData><row r=\"1\">" + inline_text("A1", "Hora") +
                      inline_text("B1", "Momento") + inline_text("C1", "Tempo") + inline_text("D1", "Dia") +
                      "</row><row r=\"2\">" + row2 + "</row></sheetData></worksheet>");
    return b;
  };
  auto iso = [](const std::string& ref, int style, const std::string& text) {
    return "<c r=\"" + ref + "\" s=\"" + std::to_string(style) + "\" t=\"d\"><v>" + text + "</v></c>";
  };
  const Read strict =
      read_hand(book(kStrict, iso("A2", 1, "10:59:59.9999999999984025") + iso("B2", 2, "2024-03-09T10:20:59.9999998") +
                                  iso("C2", 3, "PT0H11M0.000S") + iso("D2", 2, "1850-07-01")));
  // These are the serials of the same moments: 0.458333333333333 is 11/24, 7.6388888888888886E-3
  // is 11/1440, or 11 minutes, and -18079 is 1850-07-01. Each must round to the same text as its
  // ISO form.
  const Read transitional =
      read_hand(book(kMain, number("A2", "0.458333333333333", 1) + number("B2", "45360.431249999998", 2) +
                                number("C2", "7.6388888888888886E-3", 3) + number("D2", "-18079", 2)));
  EXPECT_TRUE(strict.boxes.empty());
  EXPECT_TRUE(transitional.boxes.empty());
  const Cells expected = {{"11:00:00", "2024-03-09 10:21:00", "0:11:00", "1850-07-01 00:00:00"}};
  EXPECT_EQ(strict.rows, expected);
  EXPECT_EQ(transitional.rows, expected);
}

TEST_F(XlsxReader, SheetFoundThroughRelationshipsNotByFileName) {
  const std::string path = folder_.file("order.xlsx");
  // The relationship ids and file names are crossed on purpose, so the sheet must be found through
  // relationships. The first workbookView's activeTab 1 picks "Dados", which is rId1 and lives in
  // sheet3.xml. The package needs no [Content_Types].xml part to be read.
  write_zip(
      path,
      {
          {"_rels/.rels", relationships(relationship("rId1", "officeDocument", "/xl/workbook.xml"))},
          {"xl/workbook.xml",
           xml(std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationshipTypes +
               "\"><bookViews><workbookView activeTab=\"1\"/><workbookView activeTab=\"0\"/></bookViews><sheets>"
               "<sheet name=\"Capa\" sheetId=\"3\" r:id=\"rId7\"/><sheet name=\"Dados\" sheetId=\"1\" r:id=\"rId1\"/>"
               "<sheet name=\"Resumo\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>")},
          {"xl/_rels/workbook.xml.rels", relationships(relationship("rId1", "worksheet", "worksheets/sheet3.xml") +
                                                       relationship("rId2", "worksheet", "worksheets/sheet2.xml") +
                                                       relationship("rId7", "worksheet", "/xl/worksheets/sheet1.xml"))},
          {"xl/worksheets/sheet1.xml", sheet("<row r=\"1\">" + inline_text("A1", "Capa") + "</row>")},
          {"xl/worksheets/sheet2.xml", sheet("<row r=\"1\">" + inline_text("A1", "Resumo") + "</row>")},
          {"xl/worksheets/sheet3.xml", sheet("<row r=\"1\">" + inline_text("A1", "Dados") + "</row>")},
      });
  const Read r = read(path);
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(r.headers, std::vector<std::string>{"Dados"});
}

// The active tab is an Excel 4 macro sheet: its root is of Excel's own namespace and its relationship of
// Microsoft's type, while its sheetData has a worksheet's form.
TEST_F(XlsxReader, AMacroSheetAsTheActiveTabIsReadLikeAWorksheet) {
  const std::string path = folder_.file("macro.xlsm");
  // activeTab 1 picks Macro1. Its relationship has a type other than worksheet, and its root is
  // xm:macrosheet, yet its sheetData must be read like a worksheet's. The shared strings are found
  // through rId3 of this part.
  write_zip(
      path,
      {
          {"_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"))},
          {"xl/workbook.xml",
           xml(std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationshipTypes +
               "\"><bookViews><workbookView activeTab=\"1\"/></bookViews><sheets>"
               "<sheet name=\"Plan1\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Macro1\" sheetId=\"2\" r:id=\"rId2\"/>"
               "</sheets></workbook>")},
          {"xl/_rels/workbook.xml.rels",
           relationships(relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                         "<Relationship Id=\"rId2\" Type=\"http://schemas.microsoft.com/office/2006/relationships/"
                         "xlMacrosheet\" Target=\"macrosheets/sheet1.xml\"/>" +
                         relationship("rId3", "sharedStrings", "sharedStrings.xml"))},
          {"xl/worksheets/sheet1.xml", sheet("<row r=\"1\">" + inline_text("A1", "Errado") + "</row>")},
          {"xl/macrosheets/sheet1.xml",
           xml(std::string("<xm:macrosheet xmlns=\"") + kMain +
               "\" xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><dimension ref=\"A1:B2\"/>"
               "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>"
               "<row r=\"2\"><c r=\"A2\"><v>7</v></c><c r=\"B2\"><f>A2*2</f><v>14</v></c></row></sheetData>"
               "</xm:macrosheet>")},
          {"xl/sharedStrings.xml",
           xml(std::string("<sst xmlns=\"") + kMain + "\"><si><t>Macro</t></si><si><t>Dobro</t></si></sst>")},
      });
  const Read r = read(path);
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(r.headers, (std::vector<std::string>{"Macro", "Dobro"}));
  EXPECT_EQ(r.rows, (Cells{{"7", "14"}}));
}

// As a generator that writes one <row> element per cell wrote it: some cells written twice at the same
// reference, first empty, then again; the later cell is the one kept, an empty one included.
TEST_F(XlsxReader, ACellWrittenAgainAtItsReferenceKeepsTheLaterOne) {
  auto alone = [](const std::string& r, const std::string& cell) { return "<row r=\"" + r + "\">" + cell + "</row>"; };
  // A later cell at the same reference replaces the earlier one, even when the later one is empty.
  // So B2 ends as "Belém" and C2 ends null. Within one row element, A3 written as 1 and then 2
  // keeps 2.
  const Read r = read_sheet(
      alone("1", inline_text("A1", "Nome")) + alone("1", "<c r=\"B1\"/>") + alone("1", inline_text("B1", "Cidade")) +
      alone("1", inline_text("C1", "UF")) + alone("2", "<c r=\"A2\"/>") + alone("2", inline_text("A2", "Ana")) +
      alone("2", "<c r=\"B2\"/>") + alone("2", inline_text("B2", "Belém")) + alone("2", inline_text("C2", "PA")) +
      alone("2", "<c r=\"C2\"/>") + "<row r=\"3\">" + number("A3", "1") + number("A3", "2") + "</row>");
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(r.headers, (std::vector<std::string>{"Nome", "Cidade", "UF"}));
  EXPECT_EQ(r.rows, (Cells{{"Ana", "Belém", kNull}, {"2", kNull, kNull}}));
}

// ---- The shape of headers and rows

TEST_F(XlsxReader, ColumnsRightOfTheLastHeaderAreNeverRead) {
  // D1 has a style but no value, so there are only three headers. D2, E2, XFD4, and also E3's
  // "NaN" are never read. Row 3 then has no value in A to C and gives no record.
  const Read r =
      read_sheet("<row r=\"1\">" + inline_text("A1", "A") + inline_text("B1", "B") + inline_text("C1", "C") +
                 "<c r=\"D1\" s=\"0\"/></row>"
                 "<row r=\"2\">" +
                 number("A2", "1") + number("B2", "2") + number("C2", "3") + number("D2", "4") + number("E2", "5") +
                 "</row>"
                 "<row r=\"3\">" +
                 number("D3", "6") + number("E3", "NaN") +
                 "</row>"
                 "<row r=\"4\">" +
                 number("C4", "7") + inline_text("XFD4", "z") + "</row>");
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(r.headers, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(r.rows, (Cells{{"1", "2", "3"}, {kNull, kNull, "7"}}));
}

TEST_F(XlsxReader, HeaderShapes) {
  struct Case {
    const char* name;
    std::string row1;
    std::vector<std::string> headers;
  };
  // Empty or blank headers between named ones stay as "", and so does a missing B1. Trailing empty
  // ones are dropped, NBSP included. A byte-order mark and spaces are trimmed. With no value in
  // row 1 there are no headers, and then no rows at all.
  const std::vector<Case> cases = {
      {"empty middle header stays",
       inline_text("A1", "Nome") + inline_text("B1", " ") + inline_text("C1", "Cidade"),
       {"Nome", "", "Cidade"}},
      {"gap before a header stays", inline_text("A1", "Nome") + inline_text("C1", "Cidade"), {"Nome", "", "Cidade"}},
      {"trailing empty headers dropped",
       inline_text("A1", "Nome") + inline_text("B1", "") + inline_text("C1", "\u00A0") + "<c r=\"D1\"/>",
       {"Nome"}},
      {"byte-order mark and spaces", inline_text("A1", "\uFEFF Nome "), {"Nome"}},
      {"first row without values", "<c r=\"A1\" s=\"1\"/><c r=\"B1\"><f>X1</f></c>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r =
        read_sheet("<row r=\"1\">" + c.row1 + "</row><row r=\"2\">" + number("A2", "1") + number("C2", "3") + "</row>");
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(r.headers, c.headers);
    // Each row is cut or padded to the header count. Row 2 has values at A and C, so with the
    // single header "Nome" it becomes {"1"}.
    for (const auto& row : r.rows) EXPECT_EQ(row.size(), c.headers.size());
    EXPECT_EQ(r.rows.size(), c.headers.empty() ? 0u : 1u);
  }
}

TEST_F(XlsxReader, EmptyTextRowsAreKeptAndValuelessRowsSkipped) {
  HandWorkbook book;
  book.shared_strings = "<si><t/></si>";
  // Row 2 holds only a styled empty cell and a formula without a value, so it gives no record. Row
  // 3's "  " trims to "", and the empty shared string is "" too, so that row is kept. Row 9 has a
  // str result that is empty: "" in A and null in B.
  book.sheet_xml = sheet("<row r=\"1\">" + inline_text("A1", "A") + inline_text("B1", "B") +
                         "</row>"
                         "<row r=\"2\"><c r=\"A2\" s=\"1\"/><c r=\"B2\"><f>A9</f></c></row>"
                         "<row r=\"3\">" +
                         inline_text("A3", "  ") +
                         "<c r=\"B3\" t=\"s\"><v>0</v></c></row>"
                         "<row r=\"4\"/>"
                         "<row r=\"9\"><c r=\"A9\" t=\"str\"><f>\"\"</f><v></v></c></row>");
  const Read r = read_hand(book);
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(r.rows, (Cells{{"", ""}, {"", kNull}}));
}

TEST_F(XlsxReader, EmptySheetGivesNothingAndNoFailure) {
  // A sheetData with no rows, written both as an element with no children and as a self-closed
  // one.
  for (const std::string& s :
       {sheet(""), xml(std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData/></worksheet>")}) {
    const Read r = read_hand(sheet_only(s));
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_TRUE(r.headers.empty());
    EXPECT_TRUE(r.rows.empty());
  }
}

// ---- Failures

void expect_failure(const Read& r, const std::string& fragment) {
  // A failure shows exactly one box and gives no headers or rows, so partial data never reaches
  // the caller.
  ASSERT_EQ(r.boxes.size(), 1u);
  EXPECT_EQ(r.boxes[0].title, "Erro");
  EXPECT_TRUE(r.boxes[0].text.starts_with("Erro ao ler Excel: ")) << r.boxes[0].text;
  EXPECT_NE(r.boxes[0].text.find(fragment), std::string::npos) << r.boxes[0].text;
  EXPECT_TRUE(r.headers.empty());
  EXPECT_TRUE(r.rows.empty());
}

// 200 rows make the archive large enough that cutting it in half loses its end, where the ZIP
// central directory sits.
std::string good_workbook(const TempDir& folder) {
  const std::string path = folder.file("good.xlsx");
  lxw_workbook* book = workbook_new(path.c_str());
  lxw_worksheet* ws = workbook_add_worksheet(book, nullptr);
  for (int i = 0; i < 200; ++i)
    worksheet_write_string(ws, static_cast<lxw_row_t>(i), 0, ("linha " + std::to_string(i)).c_str(), nullptr);
  workbook_close(book);
  return path;
}

// Written in binary, so the bytes reach the file exactly as given.
void write_bytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST_F(XlsxReader, ATextFileRenamedXlsx) {
  const std::string path = folder_.file("texto.xlsx");
  write_bytes(path, "Nome;Cidade\nAna;Belém\n");
  expect_failure(read(path), "não é um arquivo ZIP");
}

TEST_F(XlsxReader, AnOldBinaryXls) {
  const std::string path = folder_.file("antigo.xls");
  // Eight bytes padded with zeros to 4096. The message must name the ".xls" format, not just say
  // that the file is no ZIP.
  std::string bytes = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
  bytes.resize(4096, '\0');
  write_bytes(path, bytes);
  expect_failure(read(path), "(.xls)");
}

TEST_F(XlsxReader, ATruncatedArchive) {
  const std::string good = good_workbook(folder_);
  std::ifstream in(good, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string path = folder_.file("cortado.xlsx");
  // Half of a valid archive keeps its first entries and loses the directory at the end.
  write_bytes(path, bytes.substr(0, bytes.size() / 2));
  expect_failure(read(path), "o arquivo ZIP está incompleto ou danificado");
}

TEST_F(XlsxReader, AMissingFileOrAFolder) {
  expect_failure(read(folder_.file("nada.xlsx")), "nada.xlsx não existe");
  // file("") names the temporary folder itself.
  expect_failure(read(folder_.file("")), "é uma pasta, não um arquivo");
}

TEST_F(XlsxReader, ANotANumberCellFailsTheWholeRead) {
  // A NaN or infinite number in a column that has a header fails the whole read, unlike the NaN
  // right of the last header in ColumnsRightOfTheLastHeaderAreNeverRead.
  expect_failure(
      read_sheet("<row r=\"1\">" + inline_text("A1", "A") + inline_text("B1", "B") + "</row><row r=\"2\">" +
                 number("A2", "1") + "</row><row r=\"3\">" + number("A3", "2") + number("B3", "NaN") + "</row>"),
      "a célula B3 tem o número nan");
  expect_failure(
      read_sheet("<row r=\"1\">" + inline_text("A1", "A") + "</row><row r=\"2\">" + number("A2", "-inf") + "</row>"),
      "a célula A2 tem o número -inf");
}

TEST_F(XlsxReader, DamagedOrIncompleteWorkbooks) {
  struct Case {
    const char* name;
    Parts parts;
    std::string fragment;
  };
  HandWorkbook base = sheet_only(sheet("<row r=\"1\">" + inline_text("A1", "A") + "</row>"));
  // Both helpers start from a fresh copy of base's parts and change only the named part.
  auto without = [&](const std::string& part) {
    Parts parts = base.parts();
    std::erase_if(parts, [&](const auto& p) { return p.first == part; });
    return parts;
  };
  auto replaced = [&](const std::string& part, const std::string& data) {
    Parts parts = base.parts();
    for (auto& p : parts)
      if (p.first == part) p.second = data;
    return parts;
  };
  // The shared strings relationship is kept but its part is removed, so the reader follows a
  // relationship to a part that is missing.
  HandWorkbook with_strings = base;
  with_strings.shared_strings = "<si><t>x</t></si>";
  Parts missing_strings = with_strings.parts();
  std::erase_if(missing_strings, [](const auto& p) { return p.first == "xl/sharedStrings.xml"; });
  // Row numbers may repeat but never go back. Within a row, a cell may repeat the last column
  // written but not an earlier one: A1 after B1 fails, while
  // ACellWrittenAgainAtItsReferenceKeepsTheLaterOne repeats only the latest column.
  const std::vector<Case> cases = {
      {"a zip that is no workbook", {{"leia-me.txt", "olá"}}, "falta a parte _rels/.rels"},
      {"missing sheet part", without("xl/worksheets/sheet1.xml"), "a parte xl/worksheets/sheet1.xml não existe"},
      {"missing workbook relationships", without("xl/_rels/workbook.xml.rels"),
       "xl/_rels/workbook.xml.rels não existe"},
      {"missing shared strings", missing_strings, "a parte xl/sharedStrings.xml não existe"},
      {"malformed sheet XML", replaced("xl/worksheets/sheet1.xml", sheet("<row r=\"1\"><c r=\"A1\"></row>")),
       "a parte xl/worksheets/sheet1.xml tem XML inválido (linha 2"},
      {"shared string out of range",
       replaced("xl/worksheets/sheet1.xml", sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>")),
       "a célula A1 indica o texto compartilhado \"3\""},
      {"bad number", replaced("xl/worksheets/sheet1.xml", sheet("<row r=\"1\">" + number("A1", "1,5") + "</row>")),
       "a célula A1 tem um número inválido: \"1,5\""},
      {"rows out of order", replaced("xl/worksheets/sheet1.xml", sheet("<row r=\"3\"/><row r=\"2\"/>")),
       "a linha 2 da planilha aparece depois da linha 3"},
      {"a repeated row going back",
       replaced("xl/worksheets/sheet1.xml", sheet("<row r=\"3\"/><row r=\"3\"/><row r=\"2\"/>")),
       "a linha 2 da planilha aparece depois da linha 3"},
      {"a column going back in a repeated row",
       replaced("xl/worksheets/sheet1.xml", sheet("<row r=\"1\">" + number("A1", "1") + number("B1", "2") +
                                                  "</row><row r=\"1\">" + number("A1", "3") + "</row>")),
       "a linha 1 tem a célula A1 depois da coluna B"},
      {"a cell written again after a later one",
       replaced("xl/worksheets/sheet1.xml", sheet("<row r=\"1\">" + number("A1", "1") + number("B1", "2") +
                                                  number("C1", "3") + number("B1", "4") + "</row>")),
       "a linha 1 tem a célula B1 depois da coluna C"},
      {"cells out of column order",
       replaced("xl/worksheets/sheet1.xml", sheet("<row r=\"2\">" + number("C2", "1") + number("A2", "2") + "</row>")),
       "a linha 2 tem a célula A2 depois da coluna C"},
      {"no sheets",
       replaced("xl/workbook.xml", xml(std::string("<workbook xmlns=\"") + kMain + "\"><sheets/></workbook>")),
       "não tem nenhuma planilha"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder_.file("damaged.xlsx");
    write_zip(path, c.parts);
    expect_failure(read(path), c.fragment);
  }
}

// A failure quotes the value at fault, however long it is written, cut after 1,000 characters.
TEST_F(XlsxReader, AFailureQuotesALongValueCutShort) {
  const std::string digits(300'000, '7');
  // The first 1,000 of the 300,000 digits, followed by an ellipsis, inside quotes.
  const std::string cut = "\"" + digits.substr(0, 1000) + "…\"";
  const std::string header = "<row r=\"1\">" + inline_text("A1", "A") + "</row>";
  const struct {
    const char* name;
    std::string rows;
    std::string fragment;
  } cases[] = {
      {"a boolean", header + "<row r=\"2\"><c r=\"A2\" t=\"b\"><v>" + digits + "</v></c></row>",
       "a célula A2 tem um valor lógico inválido: " + cut},
      {"a shared-string index", header + "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>" + digits + "</v></c></row>",
       "a célula A2 indica o texto compartilhado " + cut + ", que não existe"},
      {"a number", header + "<row r=\"2\">" + number("A2", digits + ",5") + "</row>",
       "a célula A2 tem um número inválido: " + cut},
      {"a cell type", header + "<row r=\"2\"><c r=\"A2\" t=\"" + digits + "\"><v>1</v></c></row>",
       "a célula A2 tem um tipo desconhecido: " + cut},
      {"a row number", header + "<row r=\"" + digits + "x\"/>", "com número inválido: " + cut},
      {"a cell reference", header + "<row r=\"2\"><c r=\"1" + digits + "\"/></row>",
       "a linha 2 tem uma célula com referência inválida: \"1" + digits.substr(0, 999) + "…\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read_sheet(c.rows);
    expect_failure(r, c.fragment);
    if (!r.boxes.empty()) {
      // Under 1,200 characters shows that the message holds the 1,000-character quote and little
      // else.
      EXPECT_LT(r.boxes[0].text.size(), 1200u);
    }
  }

  // The only sheet points to rId9, which no relationship has. Its 300,000-character name must be
  // cut in the message, like the values above.
  HandWorkbook lost = sheet_only(sheet(header));
  lost.workbook_xml =
      xml(std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationshipTypes +
          "\"><sheets><sheet name=\"" + digits + "\" sheetId=\"1\" r:id=\"rId9\"/></sheets></workbook>");
  const Read r = read_hand(lost);
  expect_failure(r, "a planilha ativa " + cut + " não tem parte correspondente");
  if (!r.boxes.empty()) {
    EXPECT_LT(r.boxes[0].text.size(), 1200u);
  }
}

// Sets the uncompressed size that the archive's directories claim for `part`.
void claim_size(const std::string& path, const std::string& part, uint32_t size) {
  // Reads the whole archive, patches the size field in every header that names part, and writes
  // the same number of bytes back, so every offset stays valid.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // Scans for every copy of the header signature, and skips those whose name does not start with
  // part at name_offset.
  auto patch = [&](const char* signature, size_t size_offset, size_t name_offset) {
    for (size_t at = bytes.find(signature); at != std::string::npos; at = bytes.find(signature, at + 1)) {
      if (bytes.compare(at + name_offset, part.size(), part) != 0) continue;
      std::memcpy(bytes.data() + at + size_offset, &size, sizeof size);
    }
  };
  // ZIP local file headers keep the uncompressed size at offset 22 and the name at 30. Central
  // directory entries keep them at 24 and 46.
  patch("PK\x03\x04", 22, 30);
  patch("PK\x01\x02", 24, 46);
  f.seekp(0);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(XlsxReader, APartClaimingMoreThanTheLimitIsRefusedBeforeReading) {
  static_assert(XlsxArchive::kMaxPartBytes == uint64_t{1} << 30);
  const std::string path = folder_.file("grande.xlsx");
  write_zip(path, sheet_only(sheet("<row r=\"1\">" + inline_text("A1", "A") + "</row>")).parts());
  // 0xC0000000 is 3 GiB, or 3072 MiB, which is three times the 1024 MiB limit. Only the claim
  // changes, so the part itself stays small. The message then shows that the read was refused from
  // the claim alone.
  claim_size(path, "xl/worksheets/sheet1.xml", 0xC0000000u);
  expect_failure(read(path),
                 "a parte xl/worksheets/sheet1.xml declara 3072 MiB descompactados, acima do limite de 1024 MiB");
}

// Two zip items of one part name, the second written in other case or in the same: whichever a reader took,
// another program would take the other, so the package is damaged.
TEST_F(XlsxReader, TwoItemsOfOnePartNameAreADamagedWorkbook) {
  struct Case {
    const char* name;
    std::string second_name;  // written as this, then renamed in the archive's bytes to `renamed`
    std::string renamed;
  };
  const std::vector<Case> cases = {
      {"names differing in case", "XL/Worksheets/Sheet1.xml", "XL/Worksheets/Sheet1.xml"},
      {"the same name", "xl/worksheets/sheetX.xml", "xl/worksheets/sheet1.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parts parts = sheet_only(sheet("<row r=\"1\">" + inline_text("A1", "Primeira") + "</row>")).parts();
    parts.push_back({c.second_name, sheet("<row r=\"1\">" + inline_text("A1", "Segunda") + "</row>")});
    const std::string path = folder_.file("duplicada.xlsx");
    write_zip(path, parts, ZipMethod::kStore);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The replacement has the same length as the name it replaces, so headers and offsets stay
    // consistent. In the first case the name is replaced with itself.
    for (size_t at = bytes.find(c.second_name); at != std::string::npos; at = bytes.find(c.second_name, at + 1))
      bytes.replace(at, c.renamed.size(), c.renamed);
    write_bytes(path, bytes);
    expect_failure(read(path), "o arquivo ZIP tem duas partes com o nome xl/worksheets/sheet1.xml");
  }
}

// Expat hands a token on only once it is whole: a start tag past the limit is refused as soon as it is,
// and one below it (a format code of 768 KiB that 100,000 cell formats share) is read and classified.
TEST_F(XlsxReader, LongTokensAreReadUpToTheLimitAndRefusedBeyondIt) {
  static_assert(XlsxXmlStream::kMaxTokenBytes == size_t{1} << 20);
  // A name of 1 MiB makes the sheet start tag longer than one token may be.
  const std::string long_name(XlsxXmlStream::kMaxTokenBytes, 'n');
  HandWorkbook named = sheet_only(sheet("<row r=\"1\">" + inline_text("A1", "A") + "</row>"));
  named.workbook_xml =
      xml(std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationshipTypes +
          "\"><sheets><sheet name=\"" + long_name + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  expect_failure(read_hand(named),
                 "a parte xl/workbook.xml tem um elemento, comentário ou instrução de mais de 1 MiB (linha 2)");

  HandWorkbook dated = sheet_only(sheet("<row r=\"1\">" + inline_text("A1", "Data") + "</row><row r=\"2\">" +
                                        number("A2", "45360", 99'999) + "</row>"));
  // The format code is 3 << 18 = 786,432 quoted "d"s plus yyyy-mm-dd, below the 1 MiB token limit.
  // The 100,000 small xf elements are each their own token. Style 99,999 is the last of them, and
  // it names the date format 164, so 45360 reads as 2024-03-09.
  std::string formats;
  for (int i = 0; i < 100'000; ++i) formats += "<xf numFmtId=\"164\"/>";
  dated.styles = "<numFmts><numFmt numFmtId=\"164\" formatCode=\"&quot;" + std::string(3 << 18, 'd') +
                 "&quot;yyyy-mm-dd\"/></numFmts><cellXfs>" + formats + "</cellXfs>";
  const Read r = read_hand(dated);
  EXPECT_TRUE(r.boxes.empty());
  EXPECT_EQ(r.rows, (Cells{{"2024-03-09 00:00:00"}}));
}

// Every part of a read reports its phase, and a cancel in any of them ends the read with null rows, no box.
TEST_F(XlsxReader, EveryPartReportsItsPhaseAndAnswersCancel) {
  // Cancels as soon as advance is called while the given phase is the latest one begun. Phase 0
  // never matches once a phase has begun, so CancellingProgress(0) lets the read finish.
  class CancellingProgress : public Progress {
   public:
    explicit CancellingProgress(size_t cancel_in_phase) : cancel_in_phase_(cancel_in_phase) {}
    void begin_phase(std::string_view text, ProgressUnit, uint64_t) override { phases.emplace_back(text); }
    void advance(uint64_t, uint64_t) override {
      // throw_if_cancelled checks cancelled(), so the flag must be set before the call.
      if (phases.size() == cancel_in_phase_) cancelled_ = true;
      throw_if_cancelled();
    }
    bool cancelled() const override { return cancelled_; }
    std::vector<std::string> phases;

   private:
    size_t cancel_in_phase_;
    bool cancelled_ = false;
  };
  HandWorkbook book = sheet_only(
      sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\">" + number("A2", "45360", 0) + "</row>"));
  book.shared_strings = "<si><t>Data</t></si>";
  book.styles = "<cellXfs><xf numFmtId=\"14\"/></cellXfs>";
  const std::string path = folder_.file("fases.xlsx");
  write_zip(path, book.parts());
  const std::string structure = "Lendo a estrutura da pasta de trabalho";
  // Six phases in this order: three of the workbook's structure, then shared strings, styles and
  // the sheet. The book has both optional parts so that all six run.
  const std::vector<std::string> all = {
      structure,         structure, structure, "Lendo os textos da planilha", "Lendo os estilos da planilha",
      "Lendo a planilha"};
  {
    CancellingProgress never(0);
    RecordingMessages messages;
    const FileContents contents = FileImporter::read_excel(path, messages, never);
    EXPECT_EQ(never.phases, all);
    ASSERT_TRUE(contents.rows);
    EXPECT_EQ(contents.rows->size(), 1u);
  }
  // Cancelling in phase n must stop the read there: exactly n phases are begun, the rows are null
  // and no box is shown, so a cancel is not reported as a failure.
  for (size_t phase = 1; phase <= all.size(); ++phase) {
    SCOPED_TRACE(phase);
    CancellingProgress progress(phase);
    RecordingMessages messages;
    const FileContents contents = FileImporter::read_excel(path, messages, progress);
    EXPECT_EQ(progress.phases.size(), phase);
    EXPECT_FALSE(contents.rows);
    EXPECT_TRUE(messages.boxes.empty());
  }
}

// A pipe named as a workbook is refused before anything waits for a writer to open it.
TEST_F(XlsxReader, APipeIsRefusedAtOnce) {
  const std::string path = folder_.file("fila.xlsx");
  // Opening a FIFO for reading waits for a writer, so the reader must refuse it as not a regular
  // file before opening it.
  make_fifo(path);
  expect_failure(read(path), path + " não é um arquivo comum");
}

// A header in XFD1 over rows of one cell each: every row reads as 16,384 cells, nulls around its value,
// but stores only that value (16,384 stored nulls would take 64 kB a row).
TEST_F(XlsxReader, RowsUnderAHeaderInTheLastColumnStoreOnlyTheirOwnCells) {
  constexpr size_t kWidth = 16384;
  constexpr size_t kRows = 1'000;
  // Row i puts its value at column filled[i % 3], which is 0, 7 or 16,383.
  const std::vector<std::string> columns = {"A", "H", "XFD"};  // the first, one inside, the last
  std::string rows = "<row r=\"1\">" + inline_text("XFD1", "Fim") + "</row>";
  for (size_t i = 0; i < kRows; ++i) {
    const std::string r = std::to_string(i + 2);
    rows += "<row r=\"" + r + "\">" + number(columns[i % 3] + r, std::to_string(i)) + "</row>";
  }
  const std::string path = folder_.file("larga.xlsx");
  write_zip(path, sheet_only(sheet(rows)).parts());
  RecordingMessages messages;
  const FileContents contents = FileImporter::read_excel(path, messages);
  EXPECT_TRUE(messages.boxes.empty());
  ASSERT_EQ(contents.headers.size(), kWidth);
  EXPECT_EQ(contents.headers.front(), "");
  EXPECT_EQ(contents.headers.back(), "Fim");
  ASSERT_TRUE(contents.rows);
  ASSERT_EQ(contents.rows->size(), kRows);
  const std::vector<size_t> filled = {0, 7, kWidth - 1};
  for (const size_t i : {size_t{0}, size_t{1}, size_t{2}, kRows - 1}) {
    const Rows::Row row = (*contents.rows)[i];
    ASSERT_EQ(row.size(), kWidth);
    for (const size_t k : {size_t{0}, size_t{6}, size_t{7}, size_t{8}, kWidth / 2, kWidth - 2, kWidth - 1}) {
      const std::string value = std::to_string(i);
      const auto expected = k == filled[i % 3] ? std::optional<std::string_view>(value) : std::nullopt;
      EXPECT_EQ(row[k], expected) << "row " << i << ", cell " << k;
    }
  }
  // 40 bytes a row for 1,000 rows of 16,384 cells each. Stored nulls would take far more.
  EXPECT_LE(contents.rows->memory_bytes(), kRows * 40);
}

// Shared string tables cost 4 bytes an entry, and entries are found across the blocks of the index.
TEST_F(XlsxReader, ManyEmptySharedStringsCostFourBytesEach) {
  constexpr size_t kItems = 20'000;
  // 4095, 4096 and 4097 sit on both sides of an index block boundary. Entry 4097 is empty, and
  // entry 1, which is <si/>, must read as "" too.
  const std::map<size_t, std::string> texts = {
      {0, "primeiro"}, {4095, "fim do bloco"}, {4096, "bloco novo"}, {4097, ""}, {kItems - 1, "\u00faltimo"}};
  std::string items;
  for (size_t i = 0; i < kItems; ++i) {
    const auto text = texts.find(i);
    items += text == texts.end() ? "<si/>" : "<si><t>" + text->second + "</t></si>";
  }
  std::string rows = "<row r=\"1\">" + inline_text("A1", "Texto") + "</row>";
  size_t r = 2;
  for (const auto& entry : texts) {
    const std::string n = std::to_string(r++);
    rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" t=\"s\"><v>" + std::to_string(entry.first) + "</v></c></row>";
  }
  HandWorkbook book = sheet_only(sheet(rows));
  book.shared_strings = items;
  const std::string path = folder_.file("textos.xlsx");
  write_zip(path, book.parts());

  const XlsxArchive archive(path);
  const XlsxSharedStrings table = XlsxSharedStrings::read(archive, "xl/sharedStrings.xml");
  ASSERT_EQ(table.size(), kItems);
  // 20,000 entries at 4 bytes each, with 1 KiB allowed beside them.
  EXPECT_LE(table.memory_bytes(), kItems * 4 + 1024);
  for (const auto& [index, text] : texts) EXPECT_EQ(table[index], text) << index;
  EXPECT_EQ(table[1], "");
  EXPECT_EQ(table[4094], "");

  const Read read_back = read_hand(book);
  EXPECT_TRUE(read_back.boxes.empty());
  Cells expected;
  // Entry 4097 reads as "", not null, so an empty shared string still makes its row a record.
  for (const auto& entry : texts) expected.push_back({entry.second});
  EXPECT_EQ(read_back.rows, expected);
}

// Cells that name one shared string hold no copy of it: the rows keep the table once, however many cells
// name an entry, and each such cell reads as the entry trimmed.
TEST_F(XlsxReader, CellsNamingOneSharedStringShareItsText) {
  const std::string big(100'000, 'z');
  constexpr size_t kRows = 1'000;
  HandWorkbook book;
  // Item 0 is 100,000 "z"s with two leading spaces and one trailing space, which trimming removes.
  // Row 1 names item 1 and then item 0, so the headers are {"Outro", big}.
  book.shared_strings = "<si><t xml:space=\"preserve\">  " + big + " </t></si><si><t>Outro</t></si>";
  std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>";
  for (size_t i = 0; i < kRows; ++i) {
    const std::string r = std::to_string(i + 2);
    rows +=
        "<row r=\"" + r + "\"><c r=\"A" + r + "\" t=\"s\"><v>0</v></c><c r=\"B" + r + "\" t=\"s\"><v> 0 </v></c></row>";
  }
  book.sheet_xml = sheet(rows);
  const std::string path = folder_.file("compartilhado.xlsx");
  write_zip(path, book.parts());
  RecordingMessages messages;
  const FileContents contents = FileImporter::read_excel(path, messages);
  EXPECT_TRUE(messages.boxes.empty());
  EXPECT_EQ(contents.headers, (std::vector<std::string>{"Outro", big}));
  ASSERT_TRUE(contents.rows);
  ASSERT_EQ(contents.rows->size(), kRows);
  for (const size_t i : {size_t{0}, kRows / 2, kRows - 1}) {
    EXPECT_EQ((*contents.rows)[i][0], std::optional<std::string_view>(big)) << i;
    EXPECT_EQ((*contents.rows)[i][1], std::optional<std::string_view>(big)) << i;
  }
  // The table (the text once) and 8 bytes a cell and 16 a row; a copy per cell would be 200 MB.
  EXPECT_LE(contents.rows->memory_bytes(), big.size() + 64 + kRows * (2 * 8 + 16));
}

// The active sheet among many, whichever comes first in the workbook part, the sheets or the view that
// names the tab; relationships that carry nothing around the ones that count.
TEST_F(XlsxReader, TheActiveSheetAmongManySheetsAndRelationships) {
  // 50,000 empty sheet elements and 50,000 empty relationships surround the two that matter. The
  // read must find the active sheet without either of them getting in the way.
  constexpr size_t kEmpty = 50'000;
  std::string empty_sheets;
  for (size_t i = 0; i < kEmpty; ++i) empty_sheets += "<sheet/>";
  const std::string sheets =
      "<sheets><sheet name=\"Primeira\" sheetId=\"1\" r:id=\"rId1\"/>"
      "<sheet name=\"Segunda\" sheetId=\"2\" r:id=\"rId2\"/>" +
      empty_sheets + "</sheets>";
  const std::string view = "<bookViews><workbookView activeTab=\"1\"/></bookViews>";
  std::string noise;
  for (size_t i = 0; i < kEmpty; ++i) noise += "<Relationship/>";
  const std::string head = std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationshipTypes + "\">";
  const struct {
    const char* name;
    std::string workbook;
    std::vector<std::string> headers;
  } cases[] = {
      {"the view before the sheets", xml(head + view + sheets + "</workbook>"), {"Segunda"}},
      {"the view after the sheets", xml(head + sheets + view + "</workbook>"), {"Segunda"}},
      {"no view", xml(head + sheets + "</workbook>"), {"Primeira"}},
      {"a tab past the sheets",
       xml(head + sheets + "<bookViews><workbookView activeTab=\"" + std::to_string(kEmpty + 2) +
           "\"/></bookViews></workbook>"),
       {"Primeira"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parts parts = {
        {"[Content_Types].xml", xml("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")},
        {"_rels/.rels", relationships(noise + relationship("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/workbook.xml", c.workbook},
        {"xl/_rels/workbook.xml.rels",
         relationships(noise + relationship("rId1", "worksheet", "worksheets/sheet1.xml") + noise +
                       relationship("rId2", "worksheet", "worksheets/sheet2.xml") + noise)},
        {"xl/worksheets/sheet1.xml", sheet("<row r=\"1\">" + inline_text("A1", "Primeira") + "</row>")},
        {"xl/worksheets/sheet2.xml", sheet("<row r=\"1\">" + inline_text("A1", "Segunda") + "</row>")},
    };
    const std::string path = folder_.file("muitas.xlsx");
    write_zip(path, parts);
    const Read r = read(path);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(r.headers, c.headers);
  }
}

// Elements nested past the limit make a damaged part, in the sheet's own namespace or another; nesting
// up to it is read.
TEST_F(XlsxReader, ElementsNestedTooDeepMakeADamagedPart) {
  auto nested = [](size_t depth, const std::string& name) {
    std::string open, close;
    for (size_t i = 0; i < depth; ++i) {
      open += "<" + name + ">";
      close += "</" + name + ">";
    }
    return open + close;
  };
  const std::string header = "<row r=\"1\">" + inline_text("A1", "A") + "</row>";
  // The nested elements come after the first sheetData closes, with an empty sheetData after them.
  // So depth just below the limit is read, and the rows before it still count.
  const std::string within = nested(XlsxXmlStream::kMaxDepth - 2, "a");  // under worksheet and sheetData
  const Read fine = read_sheet(header + "</sheetData>" + within + "<sheetData>");
  EXPECT_TRUE(fine.boxes.empty());
  EXPECT_EQ(fine.headers, std::vector<std::string>{"A"});
  for (const std::string& name : {std::string("a"), std::string("x:a xmlns:x=\"urn:outro\"")}) {
    SCOPED_TRACE(name);
    std::string open, close;
    // kMaxDepth levels inside worksheet and sheetData pass the limit, whether the elements are in
    // no namespace or in another one.
    for (size_t i = 0; i < XlsxXmlStream::kMaxDepth; ++i) {
      open += "<" + name + ">";
      close += name == "a" ? "</a>" : "</x:a>";
    }
    expect_failure(read_sheet(header + open + close),
                   "a parte xl/worksheets/sheet1.xml aninha elementos em mais de 10000 níveis");
  }
}

}  // namespace
