#pragma once
// The Dialogs that the window's actions use: each box or file dialog goes to the real Dialogs while the
// running action's progress is paused (its window hidden, the normal cursor back). Borrows both; the
// window sets the progress for the length of one action.
#include "app/ActionProgress.h"
#include "app/Dialogs.h"

class PausingDialogs : public Dialogs {
 public:
  explicit PausingDialogs(Dialogs& inner) : inner_(inner) {}

  void set_progress(ActionProgress* progress) { progress_ = progress; }

  void show_error(const std::string& text) override {
    Pause pause(progress_);
    inner_.show_error(text);
  }
  void show_info(const std::string& title, const std::string& text, const std::string& details) override {
    Pause pause(progress_);
    inner_.show_info(title, text, details);
  }
  std::optional<std::string> get_open_file_name(const std::string& title,
                                                const std::vector<FileFilter>& filters) override {
    Pause pause(progress_);
    return inner_.get_open_file_name(title, filters);
  }

 private:
  class Pause {
   public:
    explicit Pause(ActionProgress* progress) : progress_(progress) {
      if (progress_) progress_->pause();
    }
    ~Pause() {
      if (progress_) progress_->resume();
    }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;

   private:
    ActionProgress* progress_;
  };

  Dialogs& inner_;
  ActionProgress* progress_ = nullptr;
};
