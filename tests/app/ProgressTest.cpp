// The window during long work: the progress window that a long read or import shows and a short one does
// not, its Portuguese Cancel button, and what a cancel leaves behind.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

#include "AppHarness.h"
#include "ProgressWatcher.h"
#include "app/ActionProgress.h"
#include "common/CancelHold.h"
#include "fixtures.h"
#include "app_tests.h"
#include "WindowSnapshot.h"
#include "db/access/open_database.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/db/PgSchema.h"
#include "tests/db/server_fixtures.h"
#include "tests/support/SilentListener.h"
#include "tests/support/ThrowawayServer.h"

namespace {

const std::string kSummaryTitle = "Resultado da Importação";
const std::string kCancelledImport = "A importação foi cancelada. Nenhuma linha foi salva.";

// A CSV file in WINDOWS-1252 of `rows` data rows: the encoding detection alone takes a while on it (uchardet
// is slow on a code-page file).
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

// Lets the event loop run past one pump of `progress`, then tells it that a wait slice passed.
void pump_once(ActionProgress& progress) {
  QTest::qWait(2 * ActionProgress::kPumpEvery.count());
  progress.wait_slice();
}

// The rows of a test run once against PostgreSQL and once against MariaDB.
void add_server_rows() {
  QTest::addColumn<bool>("postgres");
  QTest::newRow("PostgreSQL") << true;
  QTest::newRow("MariaDB") << false;
}

// Connects to `text`, picks its table "clientes" and reads a file of 3,000 rows into it, the window's progress
// showing at once; true when none of this showed a box.
bool ready_long_import(AppHarness& app, const std::string& text) {
  show_progress_at_once(app.window());
  app.connect_to(text);
  app.pick_table("clientes");
  app.choose_file("longo.csv", long_csv(3'000));
  return app.dialogs().boxes.empty();
}

}  // namespace

class ProgressTest : public QObject {
  Q_OBJECT

 private slots:
  void a_long_read_shows_the_progress_window_in_portuguese_and_keeps_every_row() {
    AppHarness app;
    show_progress_at_once(app.window());
    ProgressWatcher watcher(app.window(), false, kDetectionPhase);
    // Only the progress window takes input while the read runs.
    watcher.on_seen = [&] { QTest::mouseClick(app.window().select_file_button, Qt::LeftButton); };
    app.choose_file("longo.csv", long_latin1_csv(4'000));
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
    QCOMPARE(app.window().file_data->size(), size_t{4'000});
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

  // A step that holds the cancel (an import's COMMIT once sent): the button is disabled, and neither a click,
  // Escape nor closing the progress window cancels; once the hold ends, Cancel works again.
  void a_held_cancel_is_not_taken_by_button_escape_or_close() {
    QWidget window;
    window.show();
    ActionProgress progress(&window, std::chrono::milliseconds(0));
    progress.begin_phase("Gravando as linhas no banco", ProgressUnit::kNone, 0);
    const auto pump = [&progress] { pump_once(progress); };
    pump();
    QProgressDialog* dialog = progress.dialog();
    QVERIFY(dialog && dialog->isVisible());
    auto* button = dialog->findChild<QPushButton*>();
    QVERIFY(button);
    {
      const CancelHold hold(progress);
      pump();
      QVERIFY(!button->isEnabled());
      QTest::mouseClick(button, Qt::LeftButton);
      QVERIFY2(dialog->isVisible(), "click");
      QTest::keyClick(dialog, Qt::Key_Escape);
      QVERIFY2(dialog->isVisible(), "escape");
      QVERIFY(!dialog->close());
      QVERIFY2(dialog->isVisible(), "close");
      pump();
      QVERIFY(!progress.cancelled());
      QVERIFY(dialog->isVisible());
    }
    pump();
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(progress.cancelled());
    QVERIFY_THROWS_EXCEPTION(OperationCancelled, progress.wait_slice());
  }

  // A held step that has lasted its patience may be given up: the button reads "Parar de esperar" and is
  // enabled, the window says for how long the server has been waited for, a press stops the wait once
  // (WaitAbandoned) without cancelling the action, and after the hold the button is Cancel again. The
  // button's text is whole in every state.
  void a_held_cancel_gives_way_to_stop_waiting_after_its_patience() {
    constexpr auto kPatience = std::chrono::milliseconds(1200);
    QWidget window;
    window.show();
    ActionProgress progress(&window, std::chrono::milliseconds(0), kPatience);
    progress.begin_phase("Gravando as linhas no banco", ProgressUnit::kNone, 0);
    const auto pump = [&progress] { pump_once(progress); };
    pump();
    QProgressDialog* dialog = progress.dialog();
    QVERIFY(dialog);
    auto* button = dialog->findChild<QPushButton*>();
    QVERIFY(button);
    const QString cancel_text = button->text();
    QVERIFY2(cut_buttons(dialog).isEmpty(), qPrintable(cut_buttons(dialog).join(QStringLiteral("; "))));
    {
      const CancelHold hold(progress);
      pump();
      QVERIFY(!button->isEnabled());
      QTest::mouseClick(button, Qt::LeftButton);
      pump();
      while (!progress.may_stop_waiting()) pump();
      QVERIFY(progress.held_for() >= kPatience);
      pump();
      QVERIFY(button->isEnabled());
      QCOMPARE(button->text(), QStringLiteral("Parar de esperar"));
      QVERIFY2(cut_buttons(dialog).isEmpty(), qPrintable(cut_buttons(dialog).join(QStringLiteral("; "))));
      QTest::qWait(2 * ActionProgress::kRedrawEvery.count());
      pump();
      QVERIFY2(dialog->labelText().startsWith(
                   QStringLiteral("Gravando as linhas no banco\nEsperando a resposta do banco há ")),
               qPrintable(dialog->labelText()));
      QTest::mouseClick(button, Qt::LeftButton);
      QVERIFY_THROWS_EXCEPTION(WaitAbandoned, progress.wait_slice());
      pump();  // once only
      QVERIFY(!progress.cancelled());
      QVERIFY(dialog->isVisible());
    }
    pump();
    QCOMPARE(button->text(), cancel_text);
    QVERIFY2(cut_buttons(dialog).isEmpty(), qPrintable(cut_buttons(dialog).join(QStringLiteral("; "))));
    QVERIFY(button->isEnabled());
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

    show_progress_at_once(w);
    ProgressWatcher watcher(w, true, kDetectionPhase);
    app.choose_file("longo.csv", long_latin1_csv(4'000));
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

  void cancelling_an_import_rolls_it_back_and_says_so_data() { add_server_rows(); }

  // The progress window shows the rows done of the total; Cancel rolls back and closes, the box says that
  // nothing was saved, and the next import on a new connection works.
  void cancelling_an_import_rolls_it_back_and_says_so() {
    QFETCH(bool, postgres);
    std::optional<PgSchema> pg;
    std::optional<MariaDbDatabase> maria;
    std::string text;
    std::function<std::string()> count;
    // A missing server fails this function alone; an exception would end every test class.
    if (postgres) {
      QVERIFY_THROWS_NO_EXCEPTION(pg.emplace());
      pg->execute("CREATE TABLE clientes (nome TEXT)");
      text = "postgresql://" + pg->tail();
      count = [&] {
        return postgres_admin()->query("SELECT COUNT(*) FROM " + pg->name() + ".clientes").at(0).at(0).value_or("");
      };
    } else {
      QVERIFY_THROWS_NO_EXCEPTION(maria.emplace());
      maria->execute("CREATE TABLE clientes (nome TEXT)");
      text = "mysql://" + maria->tail();
      count = [&] {
        return mariadb_admin(maria->name())->query("SELECT COUNT(*) FROM clientes").at(0).at(0).value_or("");
      };
    }
    AppHarness app;
    auto& w = app.window();
    QVERIFY(ready_long_import(app, text));

    {
      ProgressWatcher watcher(w, true, kRowsPhase);
      QTest::mouseClick(w.import_button, Qt::LeftButton);
      QVERIFY(watcher.seen);
      QVERIFY2(watcher.label.startsWith(QStringLiteral("Importando as linhas\n")) &&
                   watcher.label.endsWith(QStringLiteral(" de 3.000 linhas, 0 com erro")),
               qPrintable(watcher.label));
    }
    QCOMPARE(app.dialogs().boxes, (std::vector<RecordedBox>{{kSummaryTitle, kCancelledImport}}));
    QCOMPARE(count(), std::string("0"));
    QVERIFY(!progress_window_visible(w));

    app.choose_file("curto.csv", long_csv(3));
    QTest::mouseClick(w.import_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes.size(), size_t{2});
    QVERIFY2(app.dialogs().boxes[1].text.ends_with("Linhas importadas com sucesso: 3"),
             app.dialogs().boxes[1].text.c_str());
    QCOMPARE(count(), std::string("3"));
  }

  // Cancel during the rows of a test import: the test's own box, the table empty, the window as it was; the
  // next test goes to its end.
  void cancelling_a_test_import_writes_nothing_and_keeps_the_window() {
    std::optional<PgSchema> pg;
    QVERIFY_THROWS_NO_EXCEPTION(pg.emplace());
    pg->execute("CREATE TABLE clientes (nome TEXT)");
    const auto count = [&] {
      return postgres_admin()->query("SELECT COUNT(*) FROM " + pg->name() + ".clientes").at(0).at(0).value_or("");
    };
    AppHarness app;
    auto& w = app.window();
    QVERIFY(ready_long_import(app, "postgresql://" + pg->tail()));
    const WindowSnapshot before(app);
    {
      ProgressWatcher watcher(w, true, QStringLiteral("Testando as linhas (nada será gravado)\n"));
      QTest::mouseClick(w.test_import_button, Qt::LeftButton);
      QVERIFY(watcher.seen);
    }
    QCOMPARE(app.dialogs().boxes,
             (std::vector<RecordedBox>{{"Resultado do Teste", "O teste foi cancelado. Nada foi gravado."}}));
    QCOMPARE(count(), std::string("0"));
    QVERIFY(!progress_window_visible(w));
    QCOMPARE(WindowSnapshot(app).differences(before), std::string());
    QTest::mouseClick(w.test_import_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes.size(), size_t{2});
    QVERIFY2(app.dialogs().boxes[1].text.starts_with("Nada foi gravado. 3000 linhas seriam importadas; nenhuma"),
             app.dialogs().boxes[1].text.c_str());
    QCOMPARE(count(), std::string("0"));
  }

  void cancelling_an_import_while_the_server_is_frozen_data() { add_server_rows(); }

  // A server of the test's own stops answering (SIGSTOP) once the progress window shows; Cancel still
  // gives the window back within the limit, the box says that nothing was saved, and once the server runs
  // again the import's session ends and the table holds nothing.
  void cancelling_an_import_while_the_server_is_frozen() {
    QFETCH(bool, postgres);
    ThrowawayServer server(postgres ? ThrowawayServer::Kind::kPostgres : ThrowawayServer::Kind::kMariaDb);
    const DatabaseKind kind = postgres ? DatabaseKind::kPostgres : DatabaseKind::kMysql;
    open_database(kind, server.connection_text())->execute("CREATE TABLE clientes (nome TEXT)");
    AppHarness app;
    auto& w = app.window();
    QVERIFY(ready_long_import(app, server.connection_text()));

    DelayedPress press(
        w, [&] { server.freeze(); }, kRowsPhase);
    QTest::mouseClick(w.import_button, Qt::LeftButton);
    QVERIFY2(press.pressed, "Cancel was never pressed: the wait on the frozen server did not run the event loop");
    QVERIFY2(press.since_press() < kPressLimit.count(), qPrintable(QString::number(press.since_press()) + " ms"));
    QVERIFY2(press.label.startsWith(QStringLiteral("Importando as linhas\n")), qPrintable(press.label));
    QCOMPARE(app.dialogs().boxes, (std::vector<RecordedBox>{{kSummaryTitle, kCancelledImport}}));
    QVERIFY(!progress_window_visible(w));
    QVERIFY(w.import_button->isEnabled());

    server.thaw();
    QCOMPARE(server.wait_for_other_sessions_to_end(), 0);
    QCOMPARE(open_database(kind, server.connection_text())->query("SELECT count(*) FROM clientes").at(0).at(0),
             std::optional<std::string>("0"));
  }

  // A text without a scheme or a known ending is probed; the first probe meets a listener that takes the
  // connection and never answers. Cancel stops the probes within the limit and the window is as before:
  // the field's text, the status line, the table list and selection, the mapping view and its choices, the
  // buttons and the state of the last connection.
  void cancelling_a_connect_to_a_silent_server_keeps_the_window_as_it_was() {
    AppHarness app;
    auto& w = app.window();
    map_sample_sqlite(app);
    QVERIFY(app.mapping_title());
    QVERIFY(w.import_button->isEnabled() && w.connect_button->isEnabled() && w.select_file_button->isEnabled());
    const WindowSnapshot before(app);
    const auto names = w.tables.names();
    const DatabaseInspector* inspector = w.inspector.get();

    SilentListener listener;
    const QString silent = QString::fromStdString("127.0.0.1:" + listener.port() + "/loja");
    DelayedPress press(w, {});
    app.connect_to(silent.toStdString());
    QVERIFY2(press.pressed, "Cancel was never pressed: the probe's wait did not run the event loop");
    QVERIFY2(press.since_press() < kPressLimit.count(), qPrintable(QString::number(press.since_press()) + " ms"));
    QCOMPARE(press.label, QStringLiteral("Conectando: tentando PostgreSQL"));
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{});
    QVERIFY(!progress_window_visible(w));

    QCOMPARE(w.connection_var(), silent);
    const std::string changed = WindowSnapshot(app).differences(before);
    QVERIFY2(changed.empty(), changed.c_str());
    QCOMPARE(w.current_table, std::string("clientes"));
    QCOMPARE(w.db_connection, std::optional<std::string>((app / "loja.db").string()));
    // A cancel ends the attempt before the structure is read: the last reading stays too.
    QCOMPARE(w.tables.names(), names);
    QCOMPARE(w.inspector.get(), inspector);
  }
};

std::unique_ptr<QObject> make_progress_test() { return std::make_unique<ProgressTest>(); }

#include "ProgressTest.moc"
