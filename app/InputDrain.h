#pragma once
// Drops the user input that the window system queued while an action blocked the event thread, so a
// second click made during a long import is not replayed as a second import once the action returns.
// An event filter installed on the application only for the length of one drain.
#include <QObject>

class InputDrain : public QObject {
  Q_OBJECT

 public:
  // Delivers every event queued so far, swallowing mouse, key, wheel, touch and shortcut events on the way.
  static void drop_queued_input();

  static bool is_user_input(const QEvent* event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
