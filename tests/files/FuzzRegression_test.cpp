// Inputs the fuzz targets (fuzz/) led to, each kept as a test of its own so the fault cannot come back.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/FileImporter.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/test_env.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipWriter.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string relationships(const std::string& type, const std::string& target) {
  return std::string(
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"") +
         kRelationshipTypes + "/" + type + "\" Target=\"" + target + "\"/></Relationships>";
}

// A workbook of one sheet whose XML holds `rows`.
void write_workbook(const std::string& path, const std::string& rows) {
  const ZipParts parts = {
      {"_rels/.rels", relationships("officeDocument", "xl/workbook.xml")},
      {"xl/workbook.xml", std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationshipTypes +
                              "\"><sheets><sheet name=\"Dados\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels", relationships("worksheet", "worksheets/sheet1.xml")},
      {"xl/worksheets/sheet1.xml",
       std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + rows + "</sheetData></worksheet>"},
  };
  write_zip(path, parts);
}

struct IsoDateCase {
  const char* name;
  std::string written;  // the <v> of a cell of type "d"
  std::string read;     // the cell's text in the file contents
};

void PrintTo(const IsoDateCase& c, std::ostream* os) { *os << c.name; }

class IsoDateCell : public testing::TestWithParam<IsoDateCase> {};

// fuzz_xlsx_sheet: seconds of 1e300 were cast to a 64-bit integer (undefined behaviour, and a garbage
// time where it did not trap). A date-time with any field out of range is now kept as the text it is.
TEST_P(IsoDateCell, IsADateOnlyWhenEveryFieldIsInRange) {
  const TempDir folder;
  const std::string path = folder.file("iso.xlsx");
  write_workbook(path,
                 "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Quando</t></is></c></row>"
                 "<row r=\"2\"><c r=\"A2\" t=\"d\"><v>" +
                     GetParam().written + "</v></c></row>");
  RecordingMessages messages;
  const FileContents contents = FileImporter::read_excel(path, messages);
  EXPECT_TRUE(messages.boxes.empty());
  ASSERT_TRUE(contents.rows.has_value());
  ASSERT_EQ(contents.rows->size(), 1u);
  EXPECT_EQ((*contents.rows)[0].text(0), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    FuzzFindings, IsoDateCell,
    testing::Values(IsoDateCase{"huge_seconds", "2024-03-09T13:45:1e300", "2024-03-09T13:45:1e300"},
                    IsoDateCase{"nan_seconds", "2024-03-09T13:45:nan", "2024-03-09T13:45:nan"},
                    IsoDateCase{"negative_seconds", "2024-03-09T13:45:-5", "2024-03-09T13:45:-5"},
                    IsoDateCase{"sixty_seconds", "2024-03-09T13:45:60", "2024-03-09T13:45:60"},
                    IsoDateCase{"hour_25", "2024-03-09T25:00:00", "2024-03-09T25:00:00"},
                    IsoDateCase{"month_13", "2024-13-09", "2024-13-09"},
                    IsoDateCase{"february_29_of_2023", "2023-02-29", "2023-02-29"},
                    IsoDateCase{"leap_day", "2024-02-29", "2024-02-29 00:00:00"},
                    IsoDateCase{"rounds_up_into_the_next_minute", "2024-03-09T13:45:59.9999996", "2024-03-09 13:46:00"},
                    IsoDateCase{"fraction", "2024-03-09T10:20:30.5", "2024-03-09 10:20:30.500000"}),
    [](const testing::TestParamInfo<IsoDateCase>& info) { return std::string(info.param.name); });

}  // namespace
