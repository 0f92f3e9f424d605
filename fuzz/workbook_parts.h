#pragma once
// The parts of a small, valid workbook, for the targets that replace one part with the fuzzer's bytes: two
// sheets (the second active), shared strings, and styles whose cell formats 1 to 4 are a date, a date-time,
// a time and a duration. Plain functions returning texts; nothing is owned.
// Lower-case name: free functions, no class to name the file after.
#include <string>
#include <string_view>

#include "fuzz/read_checks.h"
#include "fuzz/ScratchZip.h"
#include "tests/support/workbook_xml.h"

namespace fuzz {

inline constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

inline std::string package_relationships() {
  return relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"));
}

inline std::string workbook() {
  return xml(std::string("<workbook xmlns=\"") + kMainNamespace + "\" xmlns:r=\"" + kRelationshipTypes +
             "\"><workbookPr/><bookViews><workbookView activeTab=\"1\"/></bookViews><sheets>"
             "<sheet name=\"Primeira\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Dados\" sheetId=\"2\" r:id=\"rId2\"/>"
             "</sheets></workbook>");
}

inline std::string workbook_relationships() {
  return relationships(relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                       relationship("rId2", "worksheet", "worksheets/sheet2.xml") +
                       relationship("rId3", "sharedStrings", "sharedStrings.xml") +
                       relationship("rId4", "styles", "styles.xml"));
}

inline std::string shared_strings() {
  return xml(std::string("<sst xmlns=\"") + kMainNamespace +
             "\" count=\"3\" uniqueCount=\"3\"><si><t>Nome</t></si><si><r><t>Ci</t></r><r><t>dade</t></r></si>"
             "<si><t xml:space=\"preserve\"> S\xC3\xA3o Paulo_x000D_</t><rPh><t>x</t></rPh></si></sst>");
}

inline std::string styles() {
  return xml(std::string("<styleSheet xmlns=\"") + kMainNamespace +
             "\"><numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"dd/mm/yyyy\"/>"
             "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm\"/></numFmts><cellXfs count=\"5\"><xf numFmtId=\"0\"/>"
             "<xf numFmtId=\"164\"/><xf numFmtId=\"22\"/><xf numFmtId=\"20\"/><xf numFmtId=\"165\"/></cellXfs>"
             "</styleSheet>");
}

inline std::string sheet(std::string_view rows) {
  return xml(std::string("<worksheet xmlns=\"") + kMainNamespace + "\"><sheetData>" + std::string(rows) +
             "</sheetData></worksheet>");
}

inline std::string first_sheet() {
  return sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Errado</t></is></c></row>");
}

inline std::string second_sheet() {
  return sheet(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\"><v>7</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"B2\" s=\"1\"><v>45000</v></c><c r=\"C2\" s=\"4\">"
      "<v>1.5</v></c></row>");
}

// Every part of the workbook, in archive order.
inline Parts workbook_parts() {
  return {
      {"[Content_Types].xml", xml("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>")},
      {"_rels/.rels", package_relationships()},
      {"xl/workbook.xml", workbook()},
      {"xl/_rels/workbook.xml.rels", workbook_relationships()},
      {"xl/sharedStrings.xml", shared_strings()},
      {"xl/styles.xml", styles()},
      {"xl/worksheets/sheet1.xml", first_sheet()},
      {"xl/worksheets/sheet2.xml", second_sheet()},
  };
}

// The workbook with one part's text replaced.
inline Parts workbook_parts_with(std::string_view name, std::string_view text) {
  Parts parts = workbook_parts();
  for (auto& [part, data] : parts)
    if (part == name) data = std::string(text);
  return parts;
}

// A resolved part name is relative to the archive's root and holds no empty, "." or ".." segment.
inline bool is_clean_part_name(std::string_view name) {
  for (const std::string_view segment : split(name, "/"))
    if (segment.empty() || segment == "." || segment == "..") return false;
  return true;
}

}  // namespace fuzz
