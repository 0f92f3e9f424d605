/*
 * Makes sure the data folder exists, creating it when absent and writing any failure to err.
 */
#include "app/start_up.h"

#include <system_error>

#include "common/file_names.h"

bool ensure_data_folder(const std::filesystem::path& path, std::ostream& err) {
  std::error_code ec;
  // symlink_status: a dangling link is still something of that name.
  const auto status = std::filesystem::symlink_status(path, ec);
  if (std::filesystem::exists(status)) return true;
  if (ec && ec != std::errc::no_such_file_or_directory) {
    err << "Não foi possível verificar a pasta \"" << utf8_of(path) << "\": " << ec.message() << '\n';
    return false;
  }
  // create_directory returns false without an error when the directory already exists. Only a set
  // error code counts as failure.
  if (!std::filesystem::create_directory(path, ec) && ec) {
    err << "Não foi possível criar a pasta \"" << utf8_of(path) << "\": " << ec.message() << '\n';
    return false;
  }
  return true;
}
