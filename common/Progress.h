#pragma once
// How a long operation of the core tells how far it has come, and learns that the user wants it stopped.
// The caller owns the implementation and lends it by reference for one operation; the core keeps it no
// longer than that operation (a TextToDatabase or DatabaseInspector holds it for its own life).
//
// Everything runs on one thread. The core calls advance() from its long loops (encoding detection,
// decoding and splitting, the workbook's XML, the import's rows) and from its waits on a server; the
// window's implementation hands control to the event loop there every few tens of milliseconds, so the
// window repaints and its Cancel button is read. A cancel travels back into the core as OperationCancelled,
// thrown by advance(), and is caught at the operation's boundary, which undoes what the operation did and
// returns its neutral result: FileImporter::read_file null rows and no box; DatabaseInspector an empty
// structure and no box; the import rolls back, closes its connection and shows the cancelled-import box
// (show_cancelled_import in db/row_import.h). The window then asks cancelled() to put its state back.
#include <chrono>
#include <cstdint>
#include <string_view>

// Thrown by Progress::advance() once the user has cancelled. It is no std::exception on purpose: the
// `catch (const std::exception&)` of a row's or a probe's own failure scope must let it through to the
// operation's boundary. Code with a `catch (...)` rethrows it first.
struct OperationCancelled {};

// Thrown by wait_slice() while a CancelHold has lasted its patience and the user chose to stop waiting for
// the held step (a COMMIT whose answer does not come). The step's outcome is then unknown to the client; the
// step closes its connection and says so. Like OperationCancelled, no std::exception.
struct WaitAbandoned {};

// What the numbers of a phase count.
enum class ProgressUnit {
  kNone,   // no count: a probe, a wait on a server (the window shows a busy bar)
  kBytes,  // bytes of a file or of a workbook part
  kRows,   // data rows of an import
};

// Between two calls of advance() while waiting on a socket, wait at most this long (poll's time-out).
inline constexpr std::chrono::milliseconds kProgressWaitSlice{20};
// How long a held step (CancelHold) waits before the user may stop waiting for it.
inline constexpr std::chrono::milliseconds kHoldPatience{15000};

class Progress {
 public:
  virtual ~Progress() = default;

  // A new phase of the operation begins. `text` is what the user reads, in Portuguese, without the
  // numbers ("Detectando a codificação do arquivo", "Importando as linhas", "Conectando: PostgreSQL em
  // localhost:5432"). `total` is the size of the phase in `unit`; 0 when unknown.
  virtual void begin_phase(std::string_view text, ProgressUnit unit, uint64_t total) = 0;

  // `done` units of the phase are finished, `failed` of them failed (the import's rows; 0 elsewhere).
  // Call it at every turn of a long loop, and at least every kProgressWaitSlice while waiting: it costs a
  // clock reading until its time comes, and then runs the event loop briefly. Throws OperationCancelled
  // once the user has cancelled; the caller's RAII owners clean up on the way out.
  virtual void advance(uint64_t done, uint64_t failed = 0) = 0;

  // Called between the slices of a wait on a server, at least every kProgressWaitSlice: runs the event loop
  // as advance() does and leaves the phase's counts as they are. Throws OperationCancelled once the user has
  // cancelled.
  // Throws WaitAbandoned once the user stopped waiting for a held step (stop_waiting()). The default only
  // checks for both.
  virtual void wait_slice() {
    throw_if_cancelled();
    throw_if_wait_abandoned();
  }

  // True once the user has cancelled; it stays true for the rest of the operation. For the places that
  // must not throw (destructors, cleanup) and for the window after an operation returned its neutral result.
  virtual bool cancelled() const = 0;

  // Throws OperationCancelled when cancelled() and no CancelHold is held, without running the event loop.
  // advance() and wait_slice() throw only through it, so a held step is never cut short by a cancel.
  void throw_if_cancelled() const {
    if (holds_ == 0 && cancelled()) throw OperationCancelled{};
  }

  // True while a CancelHold lives: the window's Cancel does nothing then, until may_stop_waiting().
  bool cancel_held() const { return holds_ > 0; }

  // How long a held step runs before the user may stop waiting for it; kHoldPatience unless set.
  std::chrono::milliseconds hold_patience() const { return hold_patience_; }
  void set_hold_patience(std::chrono::milliseconds patience) { hold_patience_ = patience; }
  // How long the outermost CancelHold has lived; zero when none lives.
  std::chrono::milliseconds held_for() const;
  // True once the outermost CancelHold has lived hold_patience(): the user may stop waiting.
  bool may_stop_waiting() const { return holds_ > 0 && held_for() >= hold_patience_; }
  // The user chose to stop waiting for the held step: the next throw_if_wait_abandoned() throws, once.
  // Ignored unless may_stop_waiting().
  void stop_waiting() {
    if (may_stop_waiting()) stop_requested_ = true;
  }
  // Throws WaitAbandoned once after stop_waiting(); wait_slice() calls it after throw_if_cancelled().
  void throw_if_wait_abandoned() {
    if (!stop_requested_) return;
    stop_requested_ = false;
    throw WaitAbandoned{};
  }

  // Shows nothing and never cancels: the default of every core operation that takes a Progress.
  static Progress& none();

 private:
  friend class CancelHold;
  int holds_ = 0;
  std::chrono::steady_clock::time_point held_since_;
  std::chrono::milliseconds hold_patience_ = kHoldPatience;
  bool stop_requested_ = false;
};
