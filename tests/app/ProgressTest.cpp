// The window during long work: the progress window that a long read or import shows and a short one does
// not, its Portuguese Cancel button, and what a cancel leaves behind.
#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <tuple>

#include "AppHarness.h"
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
#include "tests/support/ZipWriter.h"
#include "tests/support/workbook_xml.h"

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
void show_progress_at_once(MultiDatabaseApp& window) {
  window.set_progress_pace(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
}

const QString kDetectionPhase = QStringLiteral("Detectando a codificação do arquivo\n");
const QString kRowsPhase = QStringLiteral("Importando as linhas\n");

bool progress_window_visible(QWidget& window) {
  auto* dialog = window.findChild<QProgressDialog*>();
  return dialog && dialog->isVisible();
}

using Clock = std::chrono::steady_clock;
// The window answers again within this long of a press of Cancel, however the server behaves.
constexpr auto kPressLimit = std::chrono::milliseconds(2000);
// How long a wait runs before the press: long enough that the client is surely stuck in it.
constexpr auto kWaitBeforePress = std::chrono::milliseconds(300);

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

// The longest stretch of the window's thread's CPU time between two passes of the event loop, seen by a 10 ms
// timer from start to stop, and the longest wall-clock one. The CPU time is what the reader's own work holds
// the loop for; on a machine shared with other builds the wall clock also counts the turns of other processes.
class LoopGapMeter {
 public:
  LoopGapMeter() {
    timer_.setInterval(10);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    last_cpu_ = thread_cpu();
    last_wall_ = Clock::now();
    timer_.start();
  }
  void stop() {
    tick();
    timer_.stop();
  }
  std::chrono::milliseconds cpu_gap() const { return std::chrono::duration_cast<std::chrono::milliseconds>(cpu_gap_); }
  std::chrono::milliseconds wall_gap() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(wall_gap_);
  }

 private:
  static std::chrono::nanoseconds thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  }
  void tick() {
    const auto cpu = thread_cpu();
    const auto wall = Clock::now();
    cpu_gap_ = std::max(cpu_gap_, cpu - last_cpu_);
    wall_gap_ = std::max<std::chrono::nanoseconds>(wall_gap_, wall - last_wall_);
    last_cpu_ = cpu;
    last_wall_ = wall;
  }

  QTimer timer_;
  std::chrono::nanoseconds last_cpu_{}, cpu_gap_{}, wall_gap_{};
  Clock::time_point last_wall_;
};

// A workbook of one sheet ("Data" over one date serial in style `style`) with the given workbook part's
// sheet name and styles part (its parts streamed as made, deflated).
void write_crafted_workbook(const std::filesystem::path& path, std::string sheet_name, ZipWriter::NextPiece styles,
                            size_t style) {
  constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  ZipWriter zip(path.string());
  zip.add("_rels/.rels", relationships(relationship("rId1", "officeDocument", "xl/workbook.xml")));
  zip.add_streamed("xl/workbook.xml", [name = std::move(sheet_name), done = false](std::string& out) mutable {
    if (done) return false;
    out += xml(std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRelationshipTypes +
               "\"><sheets><sheet name=\"" + name + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    done = true;
    return true;
  });
  zip.add("xl/_rels/workbook.xml.rels", relationships(relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
                                                      relationship("rId2", "styles", "styles.xml")));
  zip.add("xl/worksheets/sheet1.xml",
          xml(std::string("<worksheet xmlns=\"") + kMain +
              "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Data</t></is></c></row><row r=\"2\"><c "
              "r=\"A2\" s=\"" +
              std::to_string(style) + "\"><v>45360</v></c></row></sheetData></worksheet>"));
  zip.add_streamed("xl/styles.xml", std::move(styles));
  zip.close();
}

// A styles part whose one custom format code, `code_bytes` long, is named by `formats` cell formats.
ZipWriter::NextPiece styles_sharing_one_code(size_t code_bytes, size_t formats) {
  return [code_bytes, formats, made = size_t{0}, begun = false](std::string& out) mutable {
    if (!begun) {
      begun = true;
      out +=
          xml("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts>"
              "<numFmt numFmtId=\"164\" formatCode=\"&quot;" +
              std::string(code_bytes, '0') + "&quot;yyyy-mm-dd\"/></numFmts><cellXfs>");
      return true;
    }
    if (made == formats) return false;
    for (const size_t end = std::min(formats, made + 10'000); made < end; ++made) out += "<xf numFmtId=\"164\"/>";
    if (made == formats) out += "</cellXfs></styleSheet>";
    return true;
  };
}

ZipWriter::NextPiece plain_styles() { return styles_sharing_one_code(0, 1); }

// The process's first progress window loads fonts and style once, which is no read's doing: done before a
// measure.
void show_a_progress_window() {
  QWidget window;
  window.show();
  ActionProgress progress(&window, std::chrono::milliseconds(0));
  progress.begin_phase("Lendo o arquivo", ProgressUnit::kBytes, 1);
  QTest::qWait(2 * ActionProgress::kPumpEvery.count());
  progress.advance(0);
  QVERIFY(progress.dialog() && progress.dialog()->isVisible());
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

  // Crafted workbooks whose parts once held the window for seconds to minutes without a pass of the event
  // loop: a 64 KiB format code that 1,000,000 cell formats share, and a 40 MB sheet name (an attribute far past
  // the longest token a part may hold). Neither holds the loop for 100 ms; the first is read, the second
  // refused. (Expat hands a whole token on in one call, which in this sanitized build costs about 200 ns a
  // byte, eight times the release build's: the longest token a part may hold is left to the benchmark.)
  void crafted_workbooks_never_hold_the_event_loop() {
    struct Case {
      const char* name;
      std::string sheet_name;
      ZipWriter::NextPiece styles;
      size_t style;
      std::vector<RecordedBox> boxes;
    };
    std::vector<Case> cases;
    cases.push_back({"codigo_longo.xlsx", "Dados", styles_sharing_one_code(64 << 10, 1'000'000), 999'999, {}});
    cases.push_back({"nome_longo.xlsx",
                     std::string(40'000'000, 'n'),
                     plain_styles(),
                     0,
                     {{"Erro",
                       "Erro ao ler Excel: a parte xl/workbook.xml tem um elemento, comentário ou instrução "
                       "de mais de 1 MiB (linha 2); a pasta de trabalho está danificada"}}});
    show_a_progress_window();
    for (Case& c : cases) {
      AppHarness app;
      write_crafted_workbook(app / c.name, c.sheet_name, std::move(c.styles), c.style);
      // The better of two reads: a part that holds the loop does so in both, while the other builds on this
      // machine stretch one now and then.
      std::chrono::milliseconds cpu_gap = std::chrono::milliseconds::max(), wall_gap{};
      for (int read = 0; read < 2; ++read) {
        app.dialogs().boxes.clear();
        LoopGapMeter meter;
        app.choose_path(app / c.name);
        meter.stop();
        if (meter.cpu_gap() < cpu_gap) std::tie(cpu_gap, wall_gap) = std::pair(meter.cpu_gap(), meter.wall_gap());
        QCOMPARE(app.dialogs().boxes, c.boxes);
      }
      QVERIFY2(cpu_gap < std::chrono::milliseconds(100),
               qPrintable(QString("%1: %2 ms of CPU time between two passes of the event loop (%3 ms of wall clock)")
                              .arg(c.name)
                              .arg(cpu_gap.count())
                              .arg(wall_gap.count())));
      if (c.boxes.empty()) {
        QCOMPARE(app.window().file_headers, std::vector<std::string>{"Data"});
        QCOMPARE((*app.window().file_data)[0][0], std::optional<std::string_view>("2024-03-09 00:00:00"));
      }
    }
  }

  // Cancel while the styles part of 1,000,000 cell formats is read: the window answers within the limit and
  // keeps nothing of the read.
  void cancelling_the_read_of_a_crafted_styles_part() {
    AppHarness app;
    write_crafted_workbook(app / "estilos.xlsx", "Dados", styles_sharing_one_code(64 << 10, 4'000'000), 0);
    DelayedPress press(app.window(), {});
    app.choose_path(app / "estilos.xlsx");
    QVERIFY2(press.pressed, "Cancel was never pressed: the read ended first or never ran the event loop");
    QVERIFY2(press.since_press() < kPressLimit.count(), qPrintable(QString::number(press.since_press()) + " ms"));
    QVERIFY2(press.label.startsWith(QStringLiteral("Lendo os estilos da planilha\n")), qPrintable(press.label));
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{});
    QVERIFY(app.window().file_data && app.window().file_data->empty());
    QVERIFY(app.window().file_headers.empty());
    QVERIFY(app.window().filename.empty());
    QVERIFY(!progress_window_visible(app.window()));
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
  // (WaitAbandoned) without cancelling the action, and after the hold the button is Cancel again.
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
