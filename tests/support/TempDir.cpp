/*
 * Makes a uniquely named scratch folder under the system temporary folder and deletes it, contents
 * included, at destruction.
 */
#include "tests/support/TempDir.h"

#include <random>
#include <stdexcept>
#include <system_error>

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() / ("mmb-test-" + std::to_string(rd()));
    // create_directory returns false when the name already exists, so a clash just tries another
    // random name.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("TempDir: no free name");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Owner permissions are added first, so a folder a test made unreadable or unwritable can still
  // be emptied.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}
