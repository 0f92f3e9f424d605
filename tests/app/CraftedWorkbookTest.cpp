// Crafted workbooks in the window: parts built to hold the event loop for long (a format code that a million
// cell formats share, a 40 MB sheet name) neither hold it nor keep the window from answering Cancel.
#include <QProgressDialog>
#include <QTest>
#include <QWidget>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "AppHarness.h"
#include "ProgressWatcher.h"
#include "app/ActionProgress.h"
#include "app_tests.h"
#include "tests/support/ZipWriter.h"
#include "tests/support/workbook_xml.h"

namespace {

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

class CraftedWorkbookTest : public QObject {
  Q_OBJECT

 private slots:
  // Crafted workbooks whose parts once held the window for seconds to minutes without a pass of the event
  // loop: a 64 KiB format code that 1,000,000 cell formats share, and a 40 MB sheet name (an attribute far past
  // the longest token a part may hold). Neither holds the loop for 100 ms; the first is read, the second
  // refused. (Expat hands a whole token on in one call, far slower in this sanitized build than in the
  // release build: the longest token a part may hold is left to the benchmark.)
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
};

std::unique_ptr<QObject> make_crafted_workbook_test() { return std::make_unique<CraftedWorkbookTest>(); }

#include "CraftedWorkbookTest.moc"
