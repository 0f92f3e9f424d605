/*
 * The UTF-8 name goes to fopen as its bytes, unchanged.
 */
#include "common/file_names.h"

FILE* open_file(const std::string& utf8_path, const char* mode) { return std::fopen(utf8_path.c_str(), mode); }
