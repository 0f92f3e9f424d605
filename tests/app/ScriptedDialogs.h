#pragma once
// Dialogs for the window tests: every box is recorded instead of shown, and the file dialogs are answered
// from a queue. Owned by the window it is given to; the test reads it through AppHarness::dialogs().
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "tests/support/RecordingMessages.h"

struct FileRequest {
  std::string title;
  std::vector<FileFilter> filters;
};

class ScriptedDialogs : public Dialogs {
 public:
  void show_error(const std::string& text) override { record({"Erro", text}); }
  void show_info(const std::string& title, const std::string& text, const std::string& details) override {
    record({title, text, details});
  }
  // Answers from file_answers in order; an unexpected dialog is recorded and cancelled.
  std::optional<std::string> get_open_file_name(const std::string& title,
                                                const std::vector<FileFilter>& filters) override;

  std::vector<RecordedBox> boxes;
  std::vector<FileRequest> file_requests;
  std::deque<std::optional<std::string>> file_answers;
  // Called after each box is recorded, while the action that showed it is still running.
  std::function<void(const RecordedBox&)> on_box;

 private:
  void record(RecordedBox box);
};
