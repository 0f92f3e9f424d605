#include "app/ActionProgress.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <QResizeEvent>
#include <QWindow>

#include "app/InputDrain.h"

namespace {

constexpr int kBarSteps = 1000;
constexpr int kDialogWidth = 440;

const QLocale& brazilian() {
  static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
  return locale;
}

QString megabytes(uint64_t bytes) {
  return brazilian().toString(static_cast<double>(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

QString count(uint64_t n) { return brazilian().toString(static_cast<qulonglong>(n)); }

}  // namespace

ActionProgress::ActionProgress(QWidget* window, std::chrono::milliseconds show_after,
                               std::chrono::milliseconds hold_patience, std::chrono::milliseconds pump_every)
    : window_(window), show_after_(show_after), pump_every_(pump_every) {
  set_hold_patience(hold_patience);
  since_start_.start();
  since_pump_.start();
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  QCoreApplication::instance()->installEventFilter(this);
}

ActionProgress::~ActionProgress() {
  QCoreApplication::instance()->removeEventFilter(this);
  delete dialog_.data();
  if (!paused_) QGuiApplication::restoreOverrideCursor();
}

void ActionProgress::begin_phase(std::string_view text, ProgressUnit unit, uint64_t total) {
  phase_ = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  unit_ = unit;
  total_ = total;
  done_ = failed_ = 0;
  if (dialog_) update_dialog();
  advance(0, 0);
}

void ActionProgress::advance(uint64_t done, uint64_t failed) {
  done_ = done;
  failed_ = failed;
  pump_when_due();
  throw_if_cancelled();
}

void ActionProgress::wait_slice() {
  pump_when_due();
  throw_if_cancelled();
  throw_if_wait_abandoned();
}

void ActionProgress::pump_when_due() {
  if (since_pump_.elapsed() >= pump_every_.count()) pump();
}

void ActionProgress::pump() {
  if (!paused_) {
    if (!dialog_ && since_start_.elapsed() >= show_after_.count()) show_dialog();
    if (dialog_) {
      // The button follows a CancelHold at once; the text and bar are redrawn at their own pace.
      update_cancel_button();
      if (since_redraw_.elapsed() >= kRedrawEvery.count()) update_dialog();
    }
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  since_pump_.restart();
}

void ActionProgress::show_dialog() {
  auto* dialog = new QProgressDialog(window_);
  dialog->setWindowTitle(QStringLiteral("Aguarde"));
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setAutoReset(false);
  dialog->setAutoClose(false);
  dialog->setMinimumDuration(0);
  dialog->setMinimumWidth(kDialogWidth);
  connect(dialog, &QProgressDialog::canceled, this, [this] {
    if (!cancel_held()) {
      cancelled_ = true;
      return;
    }
    stop_waiting();
    // The dialog hid itself at the press; the held step goes on (it settles what it stopped waiting for).
    if (dialog_ && !paused_) dialog_->show();
  });
  dialog_ = dialog;
  cancel_button_ = dialog->findChild<QPushButton*>();
  if (cancel_button_) cancel_text_ = cancel_button_->text();
  update_dialog();
  dialog->show();
  // Busy, but the Cancel button answers.
  QGuiApplication::changeOverrideCursor(Qt::BusyCursor);
}

// Enabled unless a held step is waiting within its patience; once the patience has passed it stops the wait.
void ActionProgress::update_cancel_button() {
  if (!cancel_button_) return;
  const bool stop = may_stop_waiting();
  cancel_button_->setEnabled(!cancel_held() || stop);
  const QString text = stop ? QString::fromUtf8(kStopWaitingText) : cancel_text_;
  if (cancel_button_->text() == text) return;
  cancel_button_->setText(text);
  // QProgressDialog sizes and places its button only when the dialog is resized: without this the button
  // would keep the width of its first text and cut a longer one.
  QResizeEvent same_size(dialog_->size(), dialog_->size());
  QCoreApplication::sendEvent(dialog_, &same_size);
}

QString ActionProgress::numbers_text() const {
  if (cancel_held() && held_for() >= kShowHeldAfter)
    return QStringLiteral("Esperando a resposta do banco há ") +
           count(static_cast<uint64_t>(held_for().count() / 1000)) + QStringLiteral(" s");
  switch (unit_) {
    case ProgressUnit::kBytes:
      return total_ > 0 ? megabytes(done_) + QStringLiteral(" de ") + megabytes(total_) : megabytes(done_);
    case ProgressUnit::kRows:
      return count(done_) + QStringLiteral(" de ") + count(total_) + QStringLiteral(" linhas, ") + count(failed_) +
             QStringLiteral(" com erro");
    case ProgressUnit::kNone:
      break;
  }
  return {};
}

void ActionProgress::update_dialog() {
  since_redraw_.start();
  const QString numbers = numbers_text();
  dialog_->setLabelText(numbers.isEmpty() ? phase_ : phase_ + QLatin1Char('\n') + numbers);
  if (unit_ == ProgressUnit::kNone || total_ == 0) {
    dialog_->setRange(0, 0);
    return;
  }
  dialog_->setRange(0, kBarSteps);
  const uint64_t shown = done_ >= total_ ? kBarSteps : done_ * kBarSteps / total_;
  if (dialog_->value() != static_cast<int>(shown)) dialog_->setValue(static_cast<int>(shown));
}

void ActionProgress::pause() {
  if (paused_) return;
  paused_ = true;
  if (dialog_) dialog_->hide();
  QGuiApplication::restoreOverrideCursor();
}

void ActionProgress::resume() {
  if (!paused_) return;
  paused_ = false;
  QGuiApplication::setOverrideCursor(dialog_ ? Qt::BusyCursor : Qt::WaitCursor);
  if (dialog_) dialog_->show();
  since_start_.restart();
}

// True when `object` is the top-level window `top`, one of its widgets or its platform window.
bool ActionProgress::belongs_to(QObject* object, const QWidget* top) {
  if (!top) return false;
  if (auto* widget = qobject_cast<QWidget*>(object)) return widget->window() == top;
  if (auto* handle = qobject_cast<QWindow*>(object)) return handle == top->windowHandle();
  return false;
}

// Keeps a filtered event from acting anyway: a close event left accepted still closes its widget, and a
// shortcut override left ignored still fires the shortcut (the progress window's own Escape shortcut).
bool ActionProgress::swallow(QEvent* event) {
  if (event->type() == QEvent::Close) event->ignore();
  if (event->type() == QEvent::ShortcutOverride) event->accept();
  return true;
}

bool ActionProgress::eventFilter(QObject* watched, QEvent* event) {
  // The progress window, boxes and file dialogs are windows of their own and keep their input.
  const bool input = InputDrain::is_user_input(event) || event->type() == QEvent::Close;
  if (input && belongs_to(watched, window_)) return swallow(event);
  // While the cancel is held, Escape and closing the progress window would cancel it as its button does.
  if (cancel_held() && belongs_to(watched, dialog_.data())) {
    if (event->type() == QEvent::Close) return swallow(event);
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
      return swallow(event);
  }
  return false;
}
