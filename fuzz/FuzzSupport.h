#pragma once
// What the fuzz targets share: a scratch file per process for the readers that take a path, a scratch zip of
// workbook parts (stored, through the tests' zip writer), a Messages that keeps the boxes, and the property
// check that turns a broken promise into a crash libFuzzer records. Each helper owns what it creates and
// removes it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Messages.h"
#include "common/Rows.h"
#include "common/text.h"
#include "files/FileContents.h"
#include "files/FileImporter.h"
#include "tests/support/ZipWriter.h"

namespace fuzz {

// Aborts with the broken property, so libFuzzer keeps the input as a finding.
inline void check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

// A file named for this process under /dev/shm (memory, so each run costs no disk), written on construction
// and removed on destruction.
class ScratchFile {
 public:
  ScratchFile(std::string_view name, std::string_view bytes) : path_(folder() + "/mmb-fuzz-" +
                                                                     std::to_string(::getpid()) + "-" +
                                                                     std::string(name)) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    check(static_cast<bool>(out), "the scratch file can be written");
  }
  ~ScratchFile() { std::remove(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  static std::string folder() {
    std::error_code ignored;
    return std::filesystem::is_directory("/dev/shm", ignored) ? "/dev/shm"
                                                              : std::filesystem::temp_directory_path().string();
  }
  std::string path_;
};

using Parts = ZipParts;

// A zip file holding the parts, removed on destruction.
class ScratchZip {
 public:
  ScratchZip(std::string_view name, const Parts& parts) : file_(name, "") {
    try {
      write_zip(file_.path(), parts, ZipMethod::kStore);
    } catch (const std::exception&) {
      check(false, "the scratch zip can be written");
    }
  }
  const std::string& path() const { return file_.path(); }

 private:
  ScratchFile file_;
};

// Keeps the error boxes instead of showing them.
class KeptMessages : public Messages {
 public:
  void show_error(const std::string& text) override { errors.push_back(text); }
  void show_info(const std::string&, const std::string& text, const std::string&) override {
    infos.push_back(text);
  }

  std::vector<std::string> errors;
  std::vector<std::string> infos;
};

// The promises every successful read keeps: the texts are UTF-8 and every row is as wide as the headers
// (wider only where a text file's row has more fields).
inline void check_contents(const FileContents& contents, bool rows_exactly_as_wide) {
  check(contents.rows.has_value(), "a successful read has rows");
  for (const std::string& header : contents.headers) check(text::is_valid_utf8(header), "headers are UTF-8");
  const Rows& rows = *contents.rows;
  for (size_t i = 0; i < rows.size(); ++i) {
    const Rows::Row row = rows[i];
    if (rows_exactly_as_wide)
      check(row.size() == contents.headers.size(), "every row is exactly as wide as the headers");
    else
      check(row.size() >= contents.headers.size(), "every row is at least as wide as the headers");
    for (size_t k = 0; k < row.size(); ++k) check(text::is_valid_utf8(row.text(k)), "cells are UTF-8");
  }
}

// The input as a text file named `name`, read through read_file's boundary: either UTF-8 headers and rows at
// least as wide as them with no box, or null rows and exactly one error box.
inline int check_text_file_read(std::string_view name, const uint8_t* data, size_t size) {
  const ScratchFile file(name, std::string_view(reinterpret_cast<const char*>(data), size));
  KeptMessages messages;
  const FileContents contents = FileImporter::read_file(file.path(), messages);
  if (!contents.rows) {
    check(messages.errors.size() == 1, "a failed read shows one box");
    return 0;
  }
  check(messages.errors.empty(), "a successful read shows no box");
  check_contents(contents, false);
  return 0;
}

// Reads the workbook at `path` through read_excel, as the window would: at most one box, and where none
// was shown the contents hold.
inline void check_workbook_read(const std::string& path) {
  KeptMessages messages;
  const FileContents contents = FileImporter::read_excel(path, messages);
  check(messages.errors.size() <= 1, "a read shows at most one box");
  if (messages.errors.empty()) check_contents(contents, true);
}

// Splits data at every occurrence of separator; n separators give n + 1 pieces.
inline std::vector<std::string_view> split(std::string_view data, std::string_view separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t at = data.find(separator);
    pieces.push_back(data.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    data.remove_prefix(at + separator.size());
  }
}

}  // namespace fuzz
