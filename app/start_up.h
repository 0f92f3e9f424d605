#pragma once
// The first step of start-up: making sure something named "dados" exists in the working directory.
// Stateless; touches only the file system. Lower-case name: one free function, no class to name the file
// after.
#include <filesystem>
#include <ostream>

// Creates the folder `path` when nothing of that name exists (a plain file or a link counts as existing
// and is left alone). On failure writes one line to `err` and returns false.
bool ensure_data_folder(const std::filesystem::path& path, std::ostream& err);
