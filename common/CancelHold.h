#pragma once
// A step that must run to its end once begun, such as an import's COMMIT once sent: while it lives, the
// waits and loops go on without throwing, a press of Cancel is not taken, and the step's outcome is the
// operation's. Made on the stack around the step; borrows the Progress.
#include "common/Progress.h"

class CancelHold {
 public:
  explicit CancelHold(Progress& progress) : progress_(progress) { ++progress_.holds_; }
  ~CancelHold() { --progress_.holds_; }
  CancelHold(const CancelHold&) = delete;
  CancelHold& operator=(const CancelHold&) = delete;

 private:
  Progress& progress_;
};
