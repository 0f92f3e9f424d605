// Measures the window during long work, offscreen, through its own controls: the longest gap between two
// ticks of a 10 ms timer on the event thread while it reads a file or imports it, and the time of the
// import with the window's progress (the button's path) or with none (the action called directly).
//   bench_window read FILE                                   prints: stall_ms seconds rows
//   bench_window import CONNECTION TABLE FILE progress|none   prints: stall_ms seconds summary_ok
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "app/MultiDatabaseApp.h"

namespace {

// Answers every file dialog with one path; boxes go to standard error, the last information box is kept.
class BenchDialogs : public Dialogs {
 public:
  explicit BenchDialogs(std::string path) : path_(std::move(path)) {}
  void show_error(const std::string& text) override { std::fprintf(stderr, "Erro: %s\n", text.c_str()); }
  void show_info(const std::string& title, const std::string& text, const std::string&) override {
    last_info = title + ": " + text;
  }
  std::optional<std::string> get_open_file_name(const std::string&, const std::vector<FileFilter>&) override {
    return path_;
  }
  std::string last_info;

 private:
  std::string path_;
};

// The longest gap between two ticks of a 10 ms timer from start() to stop().
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
  }
  void start() {
    since_tick_.start();
    timer_.start();
  }
  double stop() {
    tick();
    timer_.stop();
    return static_cast<double>(max_ns_) / 1e6;
  }

 private:
  void tick() {
    max_ns_ = std::max(max_ns_, since_tick_.nsecsElapsed());
    since_tick_.restart();
  }
  QTimer timer_;
  QElapsedTimer since_tick_;
  qint64 max_ns_ = 0;
};

template <class Action>
std::pair<double, double> measure(Action&& action) {
  StallMeter meter;
  QElapsedTimer clock;
  meter.start();
  clock.start();
  action();
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  return {meter.stop(), seconds};
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool read = argc == 3 && std::strcmp(argv[1], "read") == 0;
  const bool import = argc == 6 && std::strcmp(argv[1], "import") == 0;
  if (!read && !import) {
    std::fprintf(stderr, "uso: %s read ARQUIVO | import CONEXAO TABELA ARQUIVO progress|none\n", argv[0]);
    return 2;
  }
  auto owned = std::make_unique<BenchDialogs>(read ? argv[2] : argv[4]);
  BenchDialogs& dialogs = *owned;
  MultiDatabaseApp window(std::move(owned));
  window.show();
  QApplication::processEvents();

  if (read) {
    const auto [stall, seconds] = measure([&] { window.select_file_button->click(); });
    std::printf("%.1f %.3f %zu\n", stall, seconds, window.file_data ? window.file_data->size() : 0);
    return 0;
  }
  window.connection_entry->setText(QString::fromUtf8(argv[2]));
  window.connect_button->click();
  const int index = window.table_combo->findText(QString::fromUtf8(argv[3]));
  if (index < 0) return 1;
  window.table_combo->setCurrentIndex(index);
  emit window.table_combo->activated(index);
  window.select_file_button->click();
  const bool with_progress = std::strcmp(argv[5], "progress") == 0;
  const auto [stall, seconds] = measure([&] {
    if (with_progress)
      window.import_button->click();
    else
      window.import_data();
  });
  const bool ok = dialogs.last_info.starts_with("Resultado da Importação: Importação concluída");
  std::printf("%.1f %.3f %d\n", stall, seconds, ok ? 1 : 0);
  return ok ? 0 : 1;
}
