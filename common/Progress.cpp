#include "common/Progress.h"

namespace {

class NullProgress final : public Progress {
 public:
  void begin_phase(std::string_view, ProgressUnit, uint64_t) override {}
  void advance(uint64_t, uint64_t) override {}
  bool cancelled() const override { return false; }
};

}  // namespace

std::chrono::milliseconds Progress::held_for() const {
  if (holds_ == 0) return std::chrono::milliseconds(0);
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - held_since_);
}

Progress& Progress::none() {
  // It never cancels, and its one count (of CancelHolds) is 0 again once each held step ends, so one shared
  // instance carries nothing from one operation to the next; nothing stops its waits (stop_waiting is
  // the window's).
  static NullProgress instance;
  return instance;
}
