// Data files whose folder and name hold letters outside ASCII, as a Windows user's do
// ("C:\Users\João\Planilhas\vendas março.xlsx"): each reader opens them by their UTF-8 name and reads what it
// reads under a plain name; a device under a data file's name is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_names.h"
#include "files/FileImporter.h"
#include "tests/support/RecordingMessages.h"
#include "tests/support/system_files.h"
#include "tests/support/TempDir.h"

namespace {

using Cells = std::vector<std::vector<std::optional<std::string>>>;

Cells cells_of(const Rows& rows) {
  Cells cells;
  for (size_t i = 0; i < rows.size(); ++i) {
    auto& out = cells.emplace_back();
    for (size_t k = 0; k < rows[i].size(); ++k) {
      const auto cell = rows[i][k];
      out.push_back(cell ? std::optional<std::string>(*cell) : std::nullopt);
    }
  }
  return cells;
}

struct Read {
  std::vector<std::string> headers;
  Cells cells;
  std::vector<RecordedBox> boxes;
};

Read read(const std::string& path) {
  RecordingMessages messages;
  const FileContents contents = FileImporter::read_file(path, messages);
  return {contents.headers, contents.rows ? cells_of(*contents.rows) : Cells{}, messages.boxes};
}

TEST(FileNames, TheExamplesReadTheSameFromAFolderWithAccents) {
  TempDir dir;
  const std::string folder = "Usuários/João/Planilhas de ação";
  std::filesystem::create_directories(dir / folder);
  for (const auto& [example, name] :
       std::vector<std::pair<std::string, std::string>>{{"clientes.csv", "vendas março.csv"},
                                                        {"clientes.xlsx", "vendas março.xlsx"},
                                                        {"clientes.csv", "relatório çã.txt"}}) {
    SCOPED_TRACE(name);
    const std::string original = std::string(MMB_SOURCE_DIR) + "/examples/" + example;
    const std::string path = dir.file(folder + "/" + name);
    std::filesystem::copy_file(path_from_utf8(original), path_from_utf8(path));
    const Read plain = read(original);
    const Read accented = read(path);
    ASSERT_TRUE(plain.boxes.empty());
    EXPECT_TRUE(accented.boxes.empty());
    ASSERT_FALSE(plain.cells.empty());
    EXPECT_EQ(accented.headers, plain.headers);
    EXPECT_EQ(accented.cells, plain.cells);
  }
}

// A device named as a data file (on Windows NUL.csv is the device NUL) is refused before it is read, as a pipe
// is: read, it would give nothing (NUL) or never end (/dev/zero).
TEST(FileNames, ADeviceNamedAsADataFileIsRefused) {
  TempDir dir;
  for (const std::string extension : {".csv", ".txt", ".xlsx"}) {
    SCOPED_TRACE(extension);
    const std::string path = device_named_with(dir.path(), extension);
    const Read got = read(path);
    ASSERT_EQ(got.boxes.size(), 1u);
    EXPECT_NE(got.boxes[0].text.find(path + " não é um arquivo comum"), std::string::npos) << got.boxes[0].text;
    EXPECT_TRUE(got.cells.empty());
  }
}

// A name that does not exist is reported by that name, in UTF-8, whatever the system's code page.
TEST(FileNames, AMissingFileIsNamedInTheBoxAsItWasGiven) {
  TempDir dir;
  for (const std::string name : {"não existe.csv", "não existe.xlsx"}) {
    SCOPED_TRACE(name);
    const std::string path = dir.file(name);
    const Read got = read(path);
    ASSERT_EQ(got.boxes.size(), 1u);
    EXPECT_NE(got.boxes[0].text.find(path), std::string::npos) << got.boxes[0].text;
  }
}

}  // namespace
