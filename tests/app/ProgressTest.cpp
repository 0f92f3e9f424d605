// The window during long work: the progress window that a long read or import shows and a short one does
// not, its Portuguese Cancel button, and what a cancel leaves behind.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

#include "AppHarness.h"
#include "app_tests.h"
#include "tests/db/ServerFixtures.h"

namespace {

const std::string kSummaryTitle = "Resultado da Importação";
const std::string kCancelledImport = "A importação foi cancelada. Nenhuma linha foi salva.";

// A CSV file in WINDOWS-1252 of `rows` data rows: the encoding detection alone reads it at about 15 MB/s.
std::string long_latin1_csv(size_t rows) {
  std::string out = "nome,cidade\n";
  out.reserve(rows * 40);
  for (size_t i = 0; i < rows; ++i) out += "Jo\xE3o da Concei\xE7\xE3o " + std::to_string(i) + ",S\xE3o Paulo\n";
  return out;
}

// A UTF-8 CSV file of one column and `rows` data rows.
std::string long_csv(size_t rows) {
  std::string out = "nome\n";
  for (size_t i = 0; i < rows; ++i) out += "cliente " + std::to_string(i) + "\n";
  return out;
}

// Looks for the window's progress window every 10 ms while an action runs (the timer fires when the
// action hands control to the event loop); records what it showed and presses Cancel when asked.
class ProgressWatcher {
 public:
  ProgressWatcher(QWidget& window, bool cancel) : window_(window), cancel_(cancel) {
    timer_.setInterval(10);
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
    if (!dialog || !dialog->isVisible() || seen) return;
    seen = true;
    label = dialog->labelText();
    auto* button = dialog->findChild<QPushButton*>();
    cancel_text = button ? button->text() : QString();
    if (on_seen) on_seen();
    if (cancel_ && button) QTest::mouseClick(button, Qt::LeftButton);
  }

  QWidget& window_;
  bool cancel_;
  QTimer timer_;
};

bool progress_window_visible(QWidget& window) {
  auto* dialog = window.findChild<QProgressDialog*>();
  return dialog && dialog->isVisible();
}

}  // namespace

class ProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void a_long_read_shows_the_progress_window_in_portuguese_and_keeps_every_row() {
    AppHarness app;
    ProgressWatcher watcher(app.window(), false);
    // Only the progress window takes input while the read runs.
    watcher.on_seen = [&] { QTest::mouseClick(app.window().select_file_button, Qt::LeftButton); };
    app.choose_file("longo.csv", long_latin1_csv(400'000));
    QVERIFY(watcher.seen);
    QCOMPARE(app.dialogs().file_requests.size(), size_t{1});
    QVERIFY2(watcher.label.startsWith(QStringLiteral("Detectando a codificação do arquivo\n")) ||
                 watcher.label.startsWith(QStringLiteral("Lendo o arquivo\n")),
             qPrintable(watcher.label));
    QVERIFY2(watcher.label.contains(QStringLiteral(" MB de ")), qPrintable(watcher.label));
    QCOMPARE(watcher.cancel_text, QStringLiteral("Cancelar"));
    QVERIFY(watcher.cursor == Qt::WaitCursor || watcher.cursor == Qt::BusyCursor);
    QVERIFY(!progress_window_visible(app.window()));
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY(app.window().file_data);
    QCOMPARE(app.window().file_data->size(), size_t{400'000});
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{});
  }

  void a_short_read_shows_no_progress_window() {
    AppHarness app;
    ProgressWatcher watcher(app.window(), false);
    app.choose_file("curto.csv", long_csv(1000));
    QVERIFY(!watcher.seen);
    QVERIFY(!app.window().findChild<QProgressDialog*>());
    QCOMPARE(app.window().file_data->size(), size_t{1000});
  }

  // Everything the window showed of the file read before stays: label, tooltip, path, headers, rows, view.
  void cancelling_a_read_keeps_the_window_as_it_was() {
    AppHarness app;
    auto& w = app.window();
    sqlite_exec(app / "loja.db", "CREATE TABLE clientes (nome TEXT, cidade TEXT)");
    app.connect_to((app / "loja.db").string());
    app.pick_table("clientes");
    app.choose_file("antes.csv", "nome,cidade\nAna,Belém\n");
    QWidget* view = app.mapping_title();
    QVERIFY(view);
    const QString tooltip = w.file_label->toolTip();

    ProgressWatcher watcher(w, true);
    app.choose_file("longo.csv", long_latin1_csv(400'000));
    QVERIFY(watcher.seen);
    QCOMPARE(w.file_label->text(), QStringLiteral("antes.csv"));
    QCOMPARE(w.file_label->toolTip(), tooltip);
    QCOMPARE(w.filename, (app / "antes.csv").string());
    QCOMPARE(w.file_headers, (std::vector<std::string>{"nome", "cidade"}));
    QCOMPARE(w.file_data->size(), size_t{1});
    QCOMPARE(app.mapping_title(), view);
    QVERIFY(w.import_button->isEnabled());
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{});
    QVERIFY(!progress_window_visible(w));
    // The window still works: the next import takes the rows read before.
    QTest::mouseClick(w.import_button, Qt::LeftButton);
    QCOMPARE(sqlite_rows(app / "loja.db", "SELECT nome, cidade FROM clientes"),
             (std::vector<std::vector<std::string>>{{"Ana", "Belém"}}));
  }

  void cancelling_an_import_rolls_it_back_and_says_so_data() {
    QTest::addColumn<bool>("postgres");
    QTest::newRow("PostgreSQL") << true;
    QTest::newRow("MariaDB") << false;
  }

  // The progress window shows the rows done of the total; Cancel rolls back and closes, the box says that
  // nothing was saved, and the next import on a new connection works.
  void cancelling_an_import_rolls_it_back_and_says_so() {
    QFETCH(bool, postgres);
    std::optional<PgSchema> pg;
    std::optional<MariaDbDatabase> maria;
    std::string text;
    std::function<std::string()> count;
    if (postgres) {
      pg.emplace();
      pg->execute("CREATE TABLE clientes (nome TEXT)");
      text = "postgresql://" + pg->tail();
      count = [&] { return postgres_admin()->query("SELECT COUNT(*) FROM " + pg->name() + ".clientes").at(0).at(0).value_or(""); };
    } else {
      maria.emplace();
      maria->execute("CREATE TABLE clientes (nome TEXT)");
      text = "mysql://" + maria->tail();
      count = [&] { return mariadb_admin(maria->name())->query("SELECT COUNT(*) FROM clientes").at(0).at(0).value_or(""); };
    }
    AppHarness app;
    auto& w = app.window();
    app.connect_to(text);
    app.pick_table("clientes");
    app.choose_file("longo.csv", long_csv(300'000));
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{});

    {
      ProgressWatcher watcher(w, true);
      QTest::mouseClick(w.import_button, Qt::LeftButton);
      QVERIFY(watcher.seen);
      QVERIFY2(watcher.label.startsWith(QStringLiteral("Importando as linhas\n")) &&
                   watcher.label.endsWith(QStringLiteral(" de 300.000 linhas, 0 com erro")),
               qPrintable(watcher.label));
    }
    QCOMPARE(app.dialogs().boxes, (std::vector<RecordedBox>{{kSummaryTitle, kCancelledImport}}));
    QCOMPARE(count(), std::string("0"));
    QVERIFY(!progress_window_visible(w));

    app.choose_file("curto.csv", long_csv(3));
    QTest::mouseClick(w.import_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes.size(), size_t{2});
    QVERIFY2(app.dialogs().boxes[1].text.ends_with("Linhas importadas com sucesso: 3"), app.dialogs().boxes[1].text.c_str());
    QCOMPARE(count(), std::string("3"));
  }
};

std::unique_ptr<QObject> make_progress_test() { return std::make_unique<ProgressTest>(); }

#include "ProgressTest.moc"
