#include "ScriptedDialogs.h"

std::optional<std::string> ScriptedDialogs::get_open_file_name(const std::string& title,
                                                               const std::vector<FileFilter>& filters) {
  file_requests.push_back({title, filters});
  if (file_answers.empty()) return std::nullopt;
  auto answer = file_answers.front();
  file_answers.pop_front();
  return answer;
}

void ScriptedDialogs::record(RecordedBox box) {
  boxes.push_back(box);
  if (on_box) on_box(box);
}
