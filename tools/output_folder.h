#pragma once
// The command line of the programs that write generated files into a folder (the example's and the
// benchmark's generators): the folder first, then the program's own words. Stateless.
// Lower-case name: one free function, no class to name the file after.
#include <cstdio>
#include <filesystem>
#include <optional>

// Exactly `words` arguments after the program's name, or "uso: PROGRAM USAGE" on stderr and nothing. The
// first argument is the folder, made here with its parents when missing.
inline std::optional<std::filesystem::path> output_folder(int argc, char** argv, int words, const char* usage) {
  if (argc != words + 1) {
    std::fprintf(stderr, "uso: %s %s\n", argv[0], usage);
    return std::nullopt;
  }
  std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  return folder;
}
