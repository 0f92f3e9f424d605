#pragma once
// Messages for the benchmark programs: errors go to standard error and are counted; the last information
// box is kept so the caller can read the import's summary.
#include <cstdio>
#include <string>

#include "common/Messages.h"

class PrintingMessages : public Messages {
 public:
  void show_error(const std::string& text) override {
    ++errors;
    std::fprintf(stderr, "Erro: %s\n", text.c_str());
  }
  void show_info(const std::string& title, const std::string& text, const std::string& details) override {
    last_info_title = title;
    last_info = text;
    last_details_bytes = details.size();
  }

  int errors = 0;
  std::string last_info_title;
  std::string last_info;
  size_t last_details_bytes = 0;
};
