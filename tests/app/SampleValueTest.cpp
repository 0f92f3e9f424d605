// The sample value beside each mapping line: the chosen file column's first value that is not empty, cut at
// 40 characters, in the secondary colour, following the choice, none for "(Ignorar)", and read by screen
// readers as the line's description.
#include <QAccessible>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include "AppHarness.h"
#include "app_tests.h"
#include "fixtures.h"
#include "app/SampleColumn.h"
#include "app/mapping_view.h"
#include "app/widget_look.h"

namespace {

const std::string kTables = "CREATE TABLE clientes (id INTEGER, nome TEXT, Cidade TEXT, obs TEXT);";
// The first row leaves Cidade empty and the header Obs's value runs past 40 characters over two lines.
const std::string kCsv =
    "Nome,Cidade,Obs\n"
    "  Ana  , ,\"primeira linha de uma observação bem comprida\nsegunda\"\n"
    "Bia,Natal,curta\n";
const QString kLongObs = QString::fromUtf8("primeira linha de uma observação bem com…");

// The column of samples beside the mapping lines, or null.
SampleColumn* sample_column(AppHarness& app) { return app.window().scroll_frame->interior->findChild<SampleColumn*>(); }

// The line of `column` in the view, in the table's column order.
size_t line_of(AppHarness& app, const std::string& column) {
  const auto& entries = app.window().mapping_vars.entries();
  for (size_t k = 0; k < entries.size(); ++k)
    if (entries[k].column == column) return k;
  return entries.size();
}

struct Mapped {
  Mapped() {
    sqlite_exec(app / "loja.db", kTables);
    app.connect_to((app / "loja.db").string());
    app.pick_table("clientes");
    app.choose_file("clientes.csv", kCsv);
  }
  // The sample beside `column`'s choice and the description that screen readers get, checked to agree.
  QString shown(const std::string& column) {
    QComboBox* combo = app.choice_combo(column);
    SampleColumn* samples = sample_column(app);
    if (!combo || !samples) return QStringLiteral("<no line or no samples>");
    const QString text = samples->sample(line_of(app, column));
    const QString expected_description = text.isEmpty() ? QString() : QString::fromUtf8(kSampleDescription) + text;
    if (accessible_text(combo, QAccessible::Description) != expected_description)
      return QStringLiteral("<description \"%1\">").arg(accessible_text(combo, QAccessible::Description));
    return text;
  }
  AppHarness app;
};

}  // namespace

class SampleValueTest : public QObject {
  Q_OBJECT

 private slots:
  // The proposals' samples: trimmed, from the second row where the first is empty, cut and on one line; none
  // for the unpaired id.
  void each_line_shows_the_first_value_of_its_choice() {
    Mapped m;
    QCOMPARE(m.shown("id"), QString());
    QCOMPARE(m.shown("nome"), QStringLiteral("Ana"));
    QCOMPARE(m.shown("Cidade"), QStringLiteral("Natal"));
    QCOMPARE(m.shown("obs"), kLongObs);
    QCOMPARE(kLongObs.size(), 41);
  }

  // Changing a choice changes its sample and description, "(Ignorar)" shows none, and Auto Mapear's choices
  // bring the samples back.
  void changing_a_choice_changes_the_sample() {
    Mapped m;
    pick_choice(m.app.choice_combo("id"), QStringLiteral("1: Cidade"));
    QCOMPARE(m.shown("id"), QStringLiteral("Natal"));
    pick_choice(m.app.choice_combo("id"), QStringLiteral("0: Nome"));
    QCOMPARE(m.shown("id"), QStringLiteral("Ana"));
    pick_choice(m.app.choice_combo("nome"), QStringLiteral("(Ignorar)"));
    QCOMPARE(m.shown("nome"), QString());
    QCOMPARE(accessible_text(m.app.choice_combo("nome"), QAccessible::Description), QString());
    QTest::mouseClick(m.app.window().auto_map_button, Qt::LeftButton);
    QCOMPARE(m.shown("id"), QString());
    QCOMPARE(m.shown("nome"), QStringLiteral("Ana"));
  }

  // Drawn beside each drop-down in the secondary colour, readable on what is painted behind it: the band of
  // a line with a sample holds ink, that of "(Ignorar)" none, and a changed choice is drawn anew.
  void the_sample_is_drawn_beside_its_line_in_the_secondary_colour() {
    Mapped m;
    auto& w = m.app.window();
    SampleColumn* samples = sample_column(m.app);
    QVERIFY(samples && samples->isVisibleTo(&w));
    QCOMPARE(samples->lines(), size_t{4});
    const QColor ink = samples->palette().color(samples->foregroundRole());
    QCOMPARE(ink, QColor(QString::fromLatin1(look::kSecondaryColour)));
    const double ratio = contrast(ink, painted_background(samples));
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    // Pixels of the band beside the line's drop-down that are close to the ink.
    for (const char* column : {"id", "nome", "Cidade", "obs"}) {
      QComboBox* combo = m.app.choice_combo(column);
      QVERIFY2(samples->mapTo(&w, QPoint()).x() > combo->mapTo(&w, QPoint()).x() + combo->width(), column);
    }
    const auto inked = [&](const std::string& column) -> int {
      QComboBox* combo = m.app.choice_combo(column);
      const QImage image = samples->grab().toImage();
      const int top = samples->mapFrom(&w, combo->mapTo(&w, QPoint())).y();
      int count = 0;
      for (int y = std::max(top, 0); y < std::min(top + combo->height(), image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
          if (contrast(image.pixelColor(x, y), ink) < 1.5) ++count;
      return count;
    };
    QCOMPARE(inked("id"), 0);
    QVERIFY(inked("nome") > 0);
    QVERIFY(inked("obs") > inked("nome"));
    pick_choice(m.app.choice_combo("id"), QStringLiteral("2: Obs"));
    pick_choice(m.app.choice_combo("nome"), QStringLiteral("(Ignorar)"));
    QVERIFY(inked("id") > 0);
    QCOMPARE(inked("nome"), 0);
  }

  // A header-only file has no values: every line's sample is empty.
  void a_file_without_rows_shows_no_samples() {
    AppHarness app;
    sqlite_exec(app / "loja.db", kTables);
    app.connect_to((app / "loja.db").string());
    app.pick_table("clientes");
    app.choose_file("cabecalho.csv", "Nome,Cidade,Obs\n");
    QVERIFY(sample_column(app));
    for (const char* column : {"nome", "Cidade", "obs"}) {
      QComboBox* combo = app.choice_combo(column);
      QVERIFY2(combo && combo->currentIndex() > 0, column);
      QCOMPARE(sample_column(app)->sample(line_of(app, column)), QString());
      QCOMPARE(accessible_text(combo, QAccessible::Description), QString());
    }
  }
};

std::unique_ptr<QObject> make_sample_value_test() { return std::make_unique<SampleValueTest>(); }

#include "SampleValueTest.moc"
