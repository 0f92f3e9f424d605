/*
 * Sets the working directory for an object's lifetime, then restores it.
 */
#include "tests/support/ScopedWorkingDir.h"

#include <system_error>

ScopedWorkingDir::ScopedWorkingDir(const std::filesystem::path& dir) : previous_(std::filesystem::current_path()) {
  std::filesystem::current_path(dir);
}

ScopedWorkingDir::~ScopedWorkingDir() {
  // A destructor must not throw, so a failed restore goes unreported.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}
