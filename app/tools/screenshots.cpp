// Takes the README's three pictures of the window: connected to a database with a table picked
// (janela.png), with a data file chosen and its mapping view built (mapeamento.png), and the progress
// window of an import over it (importando.png), its numbers set by hand as an import reports them.
//   mmb-screenshots CONNECTION_TEXT TABLE DATA_FILE OUT_DIR
// Runs in the working directory it is started in (which should hold icone.png). Any box the window
// would have shown is printed on standard error and makes the run fail.
#include <QApplication>
#include <QPainter>
#include <QTimer>

#include <thread>

#include <cstdlib>
#include <iostream>
#include <string>

#include "app/ActionProgress.h"
#include "app/Dialogs.h"
#include "app/MultiDatabaseApp.h"
#include "app/qt_translations.h"

namespace {

// Answers the one file dialog with the data file and records every box.
class ScriptedDialogs : public Dialogs {
 public:
  explicit ScriptedDialogs(std::string data_file) : data_file_(std::move(data_file)) {}
  void show_error(const std::string& text) override { report("Erro", text); }
  void show_info(const std::string& title, const std::string& text, const std::string&) override {
    report(title, text);
  }
  std::optional<std::string> get_open_file_name(const std::string&, const std::vector<FileFilter>&) override {
    return data_file_;
  }
  int boxes = 0;

 private:
  void report(const std::string& title, const std::string& text) {
    std::cerr << "caixa inesperada: " << title << ": " << text << '\n';
    ++boxes;
  }
  std::string data_file_;
};

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

bool save(MultiDatabaseApp& window, const QString& path) {
  settle();
  if (window.grab().save(path)) return true;
  std::cerr << "não foi possível gravar " << path.toStdString() << '\n';
  return false;
}

// The window with the progress window drawn over it where it stands.
bool save_with_progress(MultiDatabaseApp& window, const QString& path) {
  ActionProgress progress(&window, std::chrono::milliseconds(0));
  progress.begin_phase("Importando as linhas", ProgressUnit::kRows, 1'000'000);
  std::this_thread::sleep_for(ActionProgress::kPumpEvery);
  progress.advance(412'345, 3);
  settle();
  QProgressDialog* dialog = progress.dialog();
  if (!dialog) {
    std::cerr << "a janela de progresso não apareceu\n";
    return false;
  }
  QPixmap shot = window.grab();
  QPainter painter(&shot);
  // Without a window manager the progress window has no frame of its own: its background and a border.
  const QRect at(dialog->mapToGlobal(QPoint()) - window.mapToGlobal(QPoint()), dialog->size());
  painter.fillRect(at, dialog->palette().window());
  painter.setPen(dialog->palette().color(QPalette::Dark));
  painter.drawRect(at.adjusted(-1, -1, 0, 0));
  painter.drawPixmap(at.topLeft(), dialog->grab());
  painter.end();
  if (shot.save(path)) return true;
  std::cerr << "não foi possível gravar " << path.toStdString() << '\n';
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  install_qt_translations(app);
  if (argc != 5) {
    std::cerr << "uso: mmb-screenshots CONEXAO TABELA ARQUIVO PASTA_DE_SAIDA\n";
    return 2;
  }
  // The arguments as Qt decodes them (UTF-16 from the command line on Windows, where argv is in the ANSI
  // code page), each path passed on in UTF-8.
  const QStringList args = QApplication::arguments();
  const QString out = args.at(4);
  auto dialogs = std::make_unique<ScriptedDialogs>(args.at(3).toStdString());
  ScriptedDialogs& boxes = *dialogs;
  MultiDatabaseApp window(std::move(dialogs));
  window.show();
  settle();

  window.connection_entry->setText(args.at(1));
  window.connect_database();
  const int index = window.table_combo->findText(args.at(2));
  if (index < 0) {
    std::cerr << "tabela não encontrada: " << args.at(2).toStdString() << '\n';
    return 1;
  }
  window.table_combo->setCurrentIndex(index);
  window.on_table_select();
  if (!save(window, out + "/janela.png")) return 1;

  window.select_file();
  if (!save(window, out + "/mapeamento.png")) return 1;
  if (!save_with_progress(window, out + "/importando.png")) return 1;
  return boxes.boxes == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
