#pragma once
// Watching the window's progress window from inside a window test: ProgressWatcher sees it at every pass of the
// event loop and may press its Cancel, DelayedPress presses Cancel a while after a phase shows. Each borrows the
// window it watches; the tests own them for one action.
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include "app/MultiDatabaseApp.h"

// Looks for the window's progress window at every pass of the event loop while an action runs (the timer
// fires when the action hands control to the event loop); records what it first showed of `phase` (of any
// phase when empty) and, when asked, presses Cancel at the next pass, so the press lands inside that phase.
class ProgressWatcher {
 public:
  ProgressWatcher(QWidget& window, bool cancel, QString phase = {})
      : window_(window), cancel_(cancel), phase_(std::move(phase)) {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
    timer_.start();
  }

  bool seen = false;
  QString label, cancel_text;
  // Runs once, when the progress window is first seen.
  std::function<void()> on_seen;
  Qt::CursorShape cursor = Qt::ArrowCursor;

 private:
  void look() {
    if (const QCursor* c = QGuiApplication::overrideCursor()) cursor = c->shape();
    auto* dialog = window_.findChild<QProgressDialog*>();
    if (!dialog || !dialog->isVisible() || pressed_) return;
    auto* button = dialog->findChild<QPushButton*>();
    if (seen) {
      if (cancel_ && button) QTest::mouseClick(button, Qt::LeftButton);
      pressed_ = cancel_;
      return;
    }
    if (!dialog->labelText().startsWith(phase_)) return;
    seen = true;
    label = dialog->labelText();
    cancel_text = button ? button->text() : QString();
    if (on_seen) on_seen();
  }

  QWidget& window_;
  bool cancel_;
  QString phase_;
  bool pressed_ = false;
  QTimer timer_;
};

// The progress window shows at an action's first pass of the event loop, which runs at every report: small
// files show it as long ones do with the window's own pace.
inline void show_progress_at_once(MultiDatabaseApp& window) {
  window.set_progress_pace(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
}

inline const QString kDetectionPhase = QStringLiteral("Detectando a codificação do arquivo\n");
inline const QString kRowsPhase = QStringLiteral("Importando as linhas\n");

inline bool progress_window_visible(QWidget& window) {
  auto* dialog = window.findChild<QProgressDialog*>();
  return dialog && dialog->isVisible();
}

using Clock = std::chrono::steady_clock;
// The window answers again within this long of a press of Cancel, however the server behaves.
inline constexpr auto kPressLimit = std::chrono::milliseconds(2000);
// How long a wait runs before the press: long enough that the client is surely stuck in it.
inline constexpr auto kWaitBeforePress = std::chrono::milliseconds(300);

// Once the progress window shows `phase` (any phase when empty): runs `first`, then after kWaitBeforePress
// presses its Cancel and keeps the time and the progress window's text of the press. The timer fires only if
// the wait runs the event loop.
struct DelayedPress {
  DelayedPress(QWidget& window, std::function<void()> first, QString phase = {})
      : watcher(window, false, std::move(phase)) {
    watcher.on_seen = [this, &window, first] {
      if (first) first();
      QTimer::singleShot(kWaitBeforePress, &context, [this, &window] {
        auto* dialog = window.findChild<QProgressDialog*>();
        if (!dialog) return;
        label = dialog->labelText();
        pressed = Clock::now();
        QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
      });
    };
  }
  // Milliseconds from the press to now.
  long long since_press() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - *pressed).count();
  }

  ProgressWatcher watcher;
  std::optional<Clock::time_point> pressed;
  QString label;
  // Ends the pending press with this object.
  QObject context;
};
