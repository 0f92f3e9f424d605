#pragma once
// Stopping or freezing a server process of the tests by the PID it wrote, and waiting until it is gone.
// Owns nothing: the processes are the servers that the tests or scripts/test-servers started.
// Lower-case name: free functions, no class to name the file after.
#include <chrono>
#include <filesystem>
#include <vector>

// The PID on the first line of a server's pid file; throws std::runtime_error when there is none.
int pid_in_file(const std::filesystem::path& file);

// Gone, or a zombie that nobody reaps (the container's first process may not).
bool process_gone(int pid);

// Sends `signal` to `pid` and returns once the process is gone; throws std::runtime_error when the signal
// cannot be sent or the process is still there after `limit`.
void stop_process(int pid, int signal, std::chrono::seconds limit);

// `pid` and the processes whose parent it is, from /proc (a PostgreSQL postmaster and its sessions).
std::vector<int> process_and_children(int pid);

// Sends `signal` to every process of `pids`; throws std::runtime_error when the first cannot be signalled
// (a child may have ended meanwhile).
void signal_processes(const std::vector<int>& pids, int signal);

// Returns once every thread of `pid` is stopped (state T), or `pid` is gone; a SIGSTOP is delivered to the
// threads after kill() returns, and a server may answer one more request meanwhile. Throws
// std::runtime_error when a thread still runs after `limit`.
void wait_until_stopped(int pid, std::chrono::seconds limit);
