/*
 * Sorts events into user input and other events. For one processEvents pass it filters the whole
 * application, consuming every input event and delivering the rest; ActionProgress reuses the same
 * test.
 */
#include "app/InputDrain.h"

#include <QCoreApplication>
#include <QEvent>

bool InputDrain::is_user_input(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

bool InputDrain::eventFilter(QObject*, QEvent* event) { return is_user_input(event); }

void InputDrain::drop_queued_input() {
  auto* app = QCoreApplication::instance();
  if (app == nullptr) return;
  // The filter lives on the stack for a single pass; events that arrive after it is removed are
  // delivered as usual.
  InputDrain drain;
  app->installEventFilter(&drain);
  // Window-system events are read and posted events sent, all through the filter.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  app->removeEventFilter(&drain);
}
