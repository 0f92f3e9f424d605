#pragma once
// File names are UTF-8 everywhere inside the program; these hand one to the system's calls, which take UTF-8
// on Linux and UTF-16 on Windows, where a narrow name would be read in the ANSI code page and a name such as
// "vendas março.xlsx" would not open. Stateless. Lower-case name: free functions, no class to name the file
// after.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

// The path of a UTF-8 name, for std::filesystem and the streams.
inline std::filesystem::path path_from_utf8(std::string_view utf8) {
  return std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

// A path's name in UTF-8.
inline std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// fopen() of a UTF-8 name (_wfopen on Windows: common/windows/file_names.cpp). Sets errno as fopen does.
FILE* open_file(const std::string& utf8_path, const char* mode);
