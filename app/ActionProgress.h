#pragma once
// The window's Progress for one action: a busy cursor from start to end, the main window's input dropped,
// and, once the action has run for show_after, a modal progress window with the phase, its numbers and a
// Cancel button, disabled while the core holds the cancel (CancelHold) until the hold has lasted its
// patience; then the button reads kStopWaitingText and stops the wait. Made on the stack by the window
// around one action; owns its progress window and its filter.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <string>

#include "common/Progress.h"

class ActionProgress : public QObject, public Progress {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kShowAfter{500};
  // How often the long loops hand control to the event loop.
  static constexpr std::chrono::milliseconds kPumpEvery{25};
  // How often the progress window's text and bar are drawn anew: each time costs a layout and a paint.
  static constexpr std::chrono::milliseconds kRedrawEvery{100};
  // A held step shows for how long it has waited once it has waited this long.
  static constexpr std::chrono::milliseconds kShowHeldAfter{1000};
  // The Cancel button's text once a held step may be given up.
  static constexpr const char* kStopWaitingText = "Parar de esperar";

  // `window` is the main window, whose input is dropped until the action ends.
  // `hold_patience`: how long a held step waits before the user may stop waiting (Progress::hold_patience).
  // `pump_every`: how often the event loop runs (kPumpEvery; zero runs it at every report, for the tests).
  ActionProgress(QWidget* window, std::chrono::milliseconds show_after = kShowAfter,
                 std::chrono::milliseconds hold_patience = kHoldPatience,
                 std::chrono::milliseconds pump_every = kPumpEvery);
  ~ActionProgress() override;
  ActionProgress(const ActionProgress&) = delete;
  ActionProgress& operator=(const ActionProgress&) = delete;

  void begin_phase(std::string_view text, ProgressUnit unit, uint64_t total) override;
  void advance(uint64_t done, uint64_t failed = 0) override;
  // Runs the event loop as advance() does, with the phase's numbers left as they are.
  void wait_slice() override;
  bool cancelled() const override { return cancelled_; }

  // A box or file dialog is about to open: the progress window hides and the normal cursor comes back.
  void pause();
  // The box closed: the busy cursor again; the progress window returns after another show_after of work.
  void resume();

  // The line the progress window shows for the current phase, e.g. "12.000 de 1.000.000 linhas, 3 com erro",
  // or, for a held step that has waited kShowHeldAfter, "Esperando a resposta do banco há 16 s".
  QString numbers_text() const;
  // The progress window while it is shown, or null.
  QProgressDialog* dialog() const { return dialog_.data(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Runs the event loop when pump_every has passed since it last ran.
  void pump_when_due();
  void pump();
  void show_dialog();
  void update_dialog();
  void update_cancel_button();
  static bool belongs_to(QObject* object, const QWidget* top);
  static bool swallow(QEvent* event);

  QWidget* window_;
  std::chrono::milliseconds show_after_;
  std::chrono::milliseconds pump_every_;
  QElapsedTimer since_start_;
  QElapsedTimer since_pump_;
  QElapsedTimer since_redraw_;
  QPointer<QProgressDialog> dialog_;
  QPointer<QPushButton> cancel_button_;
  QString cancel_text_;
  bool cancelled_ = false;
  bool paused_ = false;

  QString phase_;
  ProgressUnit unit_ = ProgressUnit::kNone;
  uint64_t total_ = 0;
  uint64_t done_ = 0;
  uint64_t failed_ = 0;
};
