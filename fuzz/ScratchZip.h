#pragma once
// A scratch zip of workbook parts for the fuzz targets, stored through the tests' zip writer. Owns the
// file and removes it on destruction.
#include <exception>
#include <string>
#include <string_view>

#include "fuzz/ScratchFile.h"
#include "fuzz/check.h"
#include "tests/support/ZipWriter.h"

namespace fuzz {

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

}  // namespace fuzz
