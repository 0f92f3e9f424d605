#pragma once
// A Messages for the fuzz targets that keeps the boxes instead of showing them. Owns the texts it keeps.
#include <string>
#include <vector>

#include "common/Messages.h"

namespace fuzz {

// Keeps the error boxes instead of showing them.
class KeptMessages : public Messages {
 public:
  void show_error(const std::string& text) override { errors.push_back(text); }
  void show_info(const std::string&, const std::string& text, const std::string&) override { infos.push_back(text); }

  std::vector<std::string> errors;
  std::vector<std::string> infos;
};

}  // namespace fuzz
