#pragma once
// A step that must run to its end once begun, such as an import's COMMIT once sent: while it lives, the
// waits and loops go on without throwing, a press of Cancel is not taken, and the step's outcome is the
// operation's. Once the outermost hold has lived the progress's hold_patience, the user may stop waiting
// (Progress::stop_waiting): the step's next wait throws WaitAbandoned. Made on the stack around the step;
// borrows the Progress.
#include "common/Progress.h"

class CancelHold {
 public:
  explicit CancelHold(Progress& progress) : progress_(progress) {
    if (progress_.holds_++ == 0) progress_.held_since_ = std::chrono::steady_clock::now();
  }
  ~CancelHold() {
    if (--progress_.holds_ == 0) progress_.stop_requested_ = false;
  }
  CancelHold(const CancelHold&) = delete;
  CancelHold& operator=(const CancelHold&) = delete;

 private:
  Progress& progress_;
};
