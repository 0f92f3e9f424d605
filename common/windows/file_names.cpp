/*
 * Opens a UTF-8 name through _wfopen, with both the name and the mode widened to UTF-16.
 */
#include "common/file_names.h"

FILE* open_file(const std::string& utf8_path, const char* mode) {
  const std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(path_from_utf8(utf8_path).c_str(), wide_mode.c_str());
}
