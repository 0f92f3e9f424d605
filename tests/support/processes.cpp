/*
 * Reads server PIDs, signals processes and polls /proc until they are gone or stopped. Process and
 * thread states come from the stat files, where the state letter follows the last ')' because the
 * command name may itself hold parentheses. stop_process and wait_until_stopped poll against a
 * steady_clock deadline.
 */
#include "tests/support/processes.h"

#include <signal.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

int pid_in_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  int pid = 0;
  // A file that is empty, unreadable or holds zero or a negative number throws, so kill() is never
  // sent to 0 or to a negative PID, which would address process groups.
  if (!(in >> pid) || pid <= 0) throw std::runtime_error("no PID in " + file.string());
  return pid;
}

bool process_gone(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  // No stat file means there is no such process.
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  const size_t close_paren = line.rfind(')');
  // For "42 (a) b) Z 1 ...", rfind finds the last ')', and the state letter sits two characters
  // after it, past the space. 'Z' marks a zombie.
  return close_paren != std::string::npos && close_paren + 2 < line.size() && line[close_paren + 2] == 'Z';
}

void stop_process(int pid, int signal, std::chrono::seconds limit) {
  if (kill(pid, signal) != 0) throw std::runtime_error("kill " + std::to_string(pid) + " failed");
  const auto until = std::chrono::steady_clock::now() + limit;
  // Polls every 20 ms. The deadline is checked before each sleep, so the wait lasts at most about
  // limit plus one sleep.
  while (!process_gone(pid)) {
    if (std::chrono::steady_clock::now() > until)
      throw std::runtime_error("process " + std::to_string(pid) + " did not stop");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<int> process_and_children(int pid) {
  std::vector<int> pids{pid};
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Only the all-digit entries of /proc are processes; entries such as "self" or "meminfo" are
    // skipped.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "PID (command) STATE PPID ...": the command may hold spaces and parentheses.
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close_paren = line.rfind(')');
    // A process that ended after the listing leaves an empty line with no ')', and it is skipped.
    if (close_paren == std::string::npos) continue;
    // After ')' come the state and then the parent PID, so " S 1234 ..." gives state S and parent
    // 1234. Only direct children are gathered.
    std::istringstream fields(line.substr(close_paren + 1));
    std::string state;
    int parent = 0;
    if (fields >> state >> parent && parent == pid) pids.push_back(std::stoi(name));
  }
  return pids;
}

void signal_processes(const std::vector<int>& pids, int signal) {
  for (int pid : pids)
    if (kill(pid, signal) != 0 && pid == pids.front())
      throw std::runtime_error("kill " + std::to_string(pid) + " failed");
}

namespace {

// The state letter of /proc/<pid>/task/<tid>/stat, or 0 when it cannot be read.
char thread_state(const std::filesystem::path& stat_file) {
  std::ifstream stat(stat_file);
  std::string line;
  if (!stat || !std::getline(stat, line)) return 0;
  const size_t close_paren = line.rfind(')');
  return close_paren != std::string::npos && close_paren + 2 < line.size() ? line[close_paren + 2] : 0;
}

bool every_thread_stopped(int pid) {
  std::error_code error;
  // The error_code overload turns a missing task folder into an empty loop, so a vanished process
  // counts as stopped.
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    const char state = thread_state(task.path() / "stat");
    // An unreadable thread (state 0), a traced thread ('t') and a zombie all count as stopped. Any
    // other letter means that thread still runs.
    if (state != 0 && state != 'T' && state != 't' && state != 'Z') return false;
  }
  return true;
}

}  // namespace

void wait_until_stopped(int pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Polls every 5 ms and stops as soon as the process is gone or every one of its threads is
  // stopped.
  while (!process_gone(pid) && !every_thread_stopped(pid)) {
    if (std::chrono::steady_clock::now() > until)
      throw std::runtime_error("process " + std::to_string(pid) + " did not stop");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
