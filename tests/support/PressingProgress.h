#pragma once
// A Progress that presses Cancel by itself: once `armed` is set, the first wait slice that comes at least
// `press_after` later, and not before the `press_after_slices`-th slice, cancels, and `pressed` keeps when;
// it counts the slices it was told. For the cancel
// tests and the cancel benchmark, which arm it when they freeze the server. Header-only; owns nothing.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/Progress.h"

class PressingProgress : public Progress {
 public:
  using Clock = std::chrono::steady_clock;

  explicit PressingProgress(Clock::duration press_after = std::chrono::milliseconds(300)) : press_after_(press_after) {}

  void begin_phase(std::string_view, ProgressUnit, uint64_t) override {}
  void advance(uint64_t, uint64_t) override { throw_if_cancelled(); }
  void wait_slice() override {
    ++slices;
    if (armed && !cancelled_ && slices >= press_after_slices && Clock::now() - *armed >= press_after_) {
      cancelled_ = true;
      pressed = Clock::now();
    }
    throw_if_cancelled();
  }
  bool cancelled() const override { return cancelled_; }

  std::optional<Clock::time_point> armed;
  Clock::time_point pressed;
  int slices = 0;
  // A loaded machine may tell fewer slices than usual in `press_after`; a test that counts them sets this.
  int press_after_slices = 0;

 private:
  Clock::duration press_after_;
  bool cancelled_ = false;
};
