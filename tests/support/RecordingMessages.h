#pragma once
// A Messages that records every box instead of showing it, for tests.
// Owns its records; the code under test holds it by reference.
#include <ostream>
#include <string>
#include <vector>

#include "common/Messages.h"

struct RecordedBox {
  std::string title;
  std::string text;
  std::string details = {};  // an information box's details; empty for none
  bool operator==(const RecordedBox&) const = default;
};

// For GoogleTest's messages: the box's words rather than its bytes.
inline void PrintTo(const RecordedBox& box, std::ostream* out) {
  *out << "{\"" << box.title << "\", \"" << box.text << "\"" << (box.details.empty() ? "" : ", details") << "}";
}

class RecordingMessages : public Messages {
 public:
  void show_error(const std::string& text) override { boxes.push_back({"Erro", text}); }
  void show_info(const std::string& title, const std::string& text, const std::string& details) override {
    boxes.push_back({title, text, details});
  }

  std::vector<RecordedBox> boxes;
};
