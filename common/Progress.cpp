#include "common/Progress.h"

namespace {

class NullProgress final : public Progress {
 public:
  void begin_phase(std::string_view, ProgressUnit, uint64_t) override {}
  void advance(uint64_t, uint64_t) override {}
  bool cancelled() const override { return false; }
};

}  // namespace

Progress& Progress::none() {
  // It never cancels, and its one count (of CancelHolds) is 0 again once each held step ends, so one shared
  // instance carries nothing from one operation to the next.
  static NullProgress instance;
  return instance;
}
