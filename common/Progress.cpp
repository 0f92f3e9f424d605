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
  // Stateless, so one shared instance holds no state between operations.
  static NullProgress instance;
  return instance;
}
