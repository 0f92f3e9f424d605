// The import action through the window: the road from connect to rows in the table, its quiet stops,
// and a second click queued while an import runs.
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <optional>

#include "AppHarness.h"
#include "fixtures.h"
#include "app_tests.h"
#include "app/QtMessages.h"

namespace {

// Every Ready window imports into this table: nome is NOT NULL, so a row whose name is blank after
// trimming fails with "NOT NULL constraint failed: clientes.nome", and ORDER BY id in rows() gives
// insertion order.
const std::string kTable =
    "CREATE TABLE clientes (id INTEGER PRIMARY KEY, nome TEXT NOT NULL, cidade TEXT, saldo NUMERIC(10,2));";
// Two data rows: the quoted saldo keeps its comma and its spaces inside one field, and João's
// cidade is only spaces; the first test expects " 12,50 " to arrive trimmed as "12,50".
const std::string kCsv = "Nome,Cidade,Saldo\nAna,Belém,\" 12,50 \"\nJoão,  ,2\n";
// The title of the summary box; summaries() counts only boxes with this title, so error boxes do
// not count as imports.
const std::string kSummaryTitle = "Resultado da Importação";

// Posts a left click on the button as the window system would deliver it later.
void post_click(QWidget* button) {
  // The centre in the button's own coordinates, with its screen position beside it, as a real
  // press carries both.
  const QPointF at = QRectF(button->rect()).center();
  const QPointF global = button->mapToGlobal(at);
  // Posted, not sent: press and release wait in the queue until the event loop next runs, so a
  // click posted from inside a handler arrives only after control returns to the loop.
  QCoreApplication::postEvent(
      button, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  // The release reports no buttons held, as after a real release.
  QCoreApplication::postEvent(
      button, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

// A window with the table clientes picked and kCsv chosen.
struct Ready {
  // The table is created before connecting so that it is in the table list when pick_table looks
  // for it.
  Ready() {
    sqlite_exec(db(), kTable);
    app.connect_to(db().string());
    app.pick_table("clientes");
    app.choose_file("clientes.csv", kCsv);
  }
  std::filesystem::path db() { return app / "loja.db"; }
  // An ignored or empty column comes back as the text "NULL", as the first test expects.
  std::vector<std::vector<std::string>> rows() {
    return sqlite_rows(db(), "SELECT nome, cidade, saldo FROM clientes ORDER BY id");
  }
  size_t summaries() {
    return std::count_if(app.dialogs().boxes.begin(), app.dialogs().boxes.end(),
                         [](const RecordedBox& b) { return b.title == kSummaryTitle; });
  }
  AppHarness app;
};

}  // namespace

class ImportTest : public QObject {
  Q_OBJECT

 private slots:
  // cidade is set to "(Ignorar)" and empty_as_none is unchecked, so the spaces-only cidade in kCsv
  // never reaches the insert.
  void connect_choose_adjust_import_and_query() {
    Ready r;
    auto& w = r.app.window();
    // Setup alone shows no box.
    QCOMPARE(r.app.dialogs().boxes, std::vector<RecordedBox>{});
    pick_choice(r.app.choice_combo("cidade"), "(Ignorar)");
    w.empty_as_none_check->setChecked(false);
    QTest::mouseClick(w.import_button, Qt::LeftButton);
    QCOMPARE(r.app.dialogs().boxes,
             (std::vector<RecordedBox>{
                 {kSummaryTitle, "Importação concluída para SQLite!\n\nLinhas importadas com sucesso: 2"}}));
    // Trimmed values; the ignored column is left out of the insert and so stays NULL.
    QCOMPARE(r.rows(), (std::vector<std::vector<std::string>>{{"Ana", "NULL", "12,50"}, {"João", "NULL", "2"}}));
  }

  void failed_rows_are_listed_in_the_summary() {
    Ready r;
    auto& w = r.app.window();
    r.app.choose_file("ruins.csv", "Nome,Cidade,Saldo\nAna,Belém,1\n ,Natal,2\nCaio,Crato,3\n,,\n");
    QTest::mouseClick(w.import_button, Qt::LeftButton);
    QCOMPARE(r.app.dialogs().boxes.size(), size_t{1});
    const RecordedBox& box = r.app.dialogs().boxes[0];
    QCOMPARE(box.title, kSummaryTitle);
    const QStringList lines = QString::fromStdString(box.text).split('\n');
    // Four heading lines plus one line for each of the two failed rows.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.mid(0, 4), (QStringList{"Importação concluída para SQLite!", "", "Linhas importadas com sucesso: 2",
                                           "Linhas com erro: 2"}));
    QVERIFY2(lines[4].startsWith("Linha 3: "), qPrintable(lines[4]));
    QVERIFY2(lines[5].startsWith("Linha 5: "), qPrintable(lines[5]));
    // The failed rows leave nothing behind, while the good rows around them are still inserted in
    // order.
    QCOMPARE(r.rows(), (std::vector<std::vector<std::string>>{{"Ana", "Belém", "1"}, {"Caio", "Crato", "3"}}));
  }

  // Every other row of 50 without a name: the summary lists the first 10 of the 25 failed rows, its details
  // hold all 25 in row order.
  void the_summary_details_hold_every_failed_row() {
    Ready r;
    std::string csv = "Nome,Cidade,Saldo\n";
    QStringList expected;
    for (int i = 0; i < 50; ++i) {
      const bool bad = i % 2 == 0;
      csv += (bad ? std::string(" ") : "Nome" + std::to_string(i)) + ",Natal,1\n";
      if (bad) expected << QStringLiteral("Linha %1: NOT NULL constraint failed: clientes.nome").arg(i + 2);
    }
    r.app.choose_file("ruins.csv", csv);
    QTest::mouseClick(r.app.window().import_button, Qt::LeftButton);
    QCOMPARE(r.app.dialogs().boxes.size(), size_t{1});
    const RecordedBox& box = r.app.dialogs().boxes[0];
    QCOMPARE(box.title, kSummaryTitle);
    // The text holds the headings and only the first 10 failed rows.
    QCOMPARE(QString::fromStdString(box.text),
             (QStringList{"Importação concluída para SQLite!", "", "Linhas importadas com sucesso: 25",
                          "Linhas com erro: 25"} +
              expected.mid(0, 10))
                 .join('\n'));
    // The details hold all 25, in row order.
    QCOMPARE(QString::fromStdString(box.details).split('\n'), expected);
    QCOMPARE(r.rows().size(), size_t{25});
  }

  // The Qt side: the details reach QMessageBox::setDetailedText, and a box without details has none.
  void the_information_box_carries_its_details() {
    QWidget parent;
    QtMessages messages(&parent);
    struct Case {
      std::string details;
    } cases[] = {{"Linha 2: a\nLinha 9: b <b>c</b>"}, {""}};
    for (const Case& c : cases) {
      QString seen_text, seen_details;
      bool seen = false;
      // Queued before show_info, which returns only once the box is closed: the zero-delay timer
      // fires from the box's modal loop, reads the box and accepts it. If the active modal widget
      // is not a QMessageBox, seen stays false.
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = true;
        seen_text = box->text();
        seen_details = box->detailedText();
        box->accept();
      });
      messages.show_info(kSummaryTitle, "Resumo", c.details);
      QVERIFY(seen);
      QCOMPARE(seen_text, QStringLiteral("Resumo"));
      QCOMPARE(seen_details, QString::fromStdString(c.details));
    }
  }

  void nothing_selected_asks_for_a_table_and_a_file() {
    AppHarness app;
    sqlite_exec(app / "loja.db", kTable);
    app.connect_to((app / "loja.db").string());
    app.pick_table("clientes");
    // A table is picked but no file is chosen; import_data is called directly rather than through
    // the button.
    app.window().import_data();
    QCOMPARE(app.dialogs().boxes, (std::vector<RecordedBox>{{"Erro", "Selecione uma tabela e um arquivo primeiro"}}));
  }

  void after_a_failed_reconnect_nothing_is_imported_and_nothing_shown() {
    Ready r;
    // The path lies in a directory that does not exist, so the connect fails. Clearing the boxes
    // drops whatever that failure showed, so only the import's own boxes are counted.
    r.app.connect_to((r.app / "nao-existe" / "x.db").string());
    r.app.dialogs().boxes.clear();
    QTest::mouseClick(r.app.window().import_button, Qt::LeftButton);
    QCOMPARE(r.app.dialogs().boxes, std::vector<RecordedBox>{});
    QCOMPARE(r.rows(), std::vector<std::vector<std::string>>{});
  }

  void a_failed_text_read_after_a_view_imports_nothing() {
    Ready r;
    // A directory with a .csv name makes the text read fail, after kCsv had already been read and
    // viewed. The import must report the failure and write none of kCsv's rows.
    std::filesystem::create_directory(r.app / "pasta.csv");
    r.app.choose_path(r.app / "pasta.csv");
    r.app.dialogs().boxes.clear();
    QTest::mouseClick(r.app.window().import_button, Qt::LeftButton);
    QCOMPARE(r.app.dialogs().boxes.size(), size_t{1});
    QVERIFY2(r.app.dialogs().boxes[0].text.starts_with("Erro ao importar dados: "),
             r.app.dialogs().boxes[0].text.c_str());
    QCOMPARE(r.rows(), std::vector<std::vector<std::string>>{});
  }

  // Control for the next test: a click posted while no action runs is delivered and imports.
  void a_posted_click_outside_an_action_imports() {
    Ready r;
    post_click(r.app.window().import_button);
    // QTRY_COMPARE spins the event loop until the posted click has been delivered and its summary
    // is shown.
    QTRY_COMPARE(r.summaries(), size_t{1});
    QCOMPARE(r.rows().size(), size_t{2});
  }

  void a_click_queued_during_an_import_is_dropped() {
    Ready r;
    int posted = 0;
    // The hook runs when the first summary is recorded, while that import is still running, and
    // posts one click; posted++ == 0 keeps it to a single click.
    r.app.dialogs().on_box = [&](const RecordedBox& box) {
      if (box.title == kSummaryTitle && posted++ == 0) post_click(r.app.window().import_button);
    };
    QTest::mouseClick(r.app.window().import_button, Qt::LeftButton);
    // Gives the event loop several passes, so a queued click would have been delivered by now.
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QTest::qWait(10);
    }
    QCOMPARE(posted, 1);
    QCOMPARE(r.summaries(), size_t{1});
    QCOMPARE(r.rows().size(), size_t{2});
    // The window still answers clicks after the drain.
    QTest::mouseClick(r.app.window().import_button, Qt::LeftButton);
    QCOMPARE(r.summaries(), size_t{2});
    QCOMPARE(r.rows().size(), size_t{4});
  }
  // SQLite keeps a table's name as the bytes it was given, UTF-8 or not. Two such names that differ only in
  // bytes that are no UTF-8 look alike on screen; the pick must still import into the one picked.
  void a_table_name_that_is_no_utf8_is_picked_and_imported_data() {
    // pick is the combo index; table is the name's exact bytes; shown is the name as the combo
    // displays it, with U+FFFD in place of the bytes that are not UTF-8.
    QTest::addColumn<int>("pick");
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<QString>("shown");
    QTest::newRow("first of two alike") << 0 << QByteArray("vendas\xfe") << QString::fromUtf8("vendas\uFFFD");
    QTest::newRow("second of two alike") << 1 << QByteArray("vendas\xff") << QString::fromUtf8("vendas\uFFFD");
    QTest::newRow("Latin-1 name") << 2 << QByteArray("caf\xe9") << QString::fromUtf8("caf\uFFFD");
  }

  void a_table_name_that_is_no_utf8_is_picked_and_imported() {
    QFETCH(int, pick);
    QFETCH(QByteArray, table);
    QFETCH(QString, shown);
    AppHarness app;
    auto& w = app.window();
    const auto db = app / "bytes.db";
    sqlite_exec(db,
                "CREATE TABLE \"vendas\xfe\" (nome TEXT); CREATE TABLE \"vendas\xff\" (nome TEXT);"
                "CREATE TABLE \"caf\xe9\" (nome TEXT);");
    app.connect_to(db.string());
    QCOMPARE(w.table_combo->count(), 3);
    QCOMPARE(w.table_combo->itemText(pick), shown);
    w.table_combo->setCurrentIndex(pick);
    // setCurrentIndex does not emit activated, which QComboBox emits only for user choices, so the
    // test emits it itself.
    emit w.table_combo->activated(pick);
    // The picked name is kept as its bytes, not as the displayed text, which is the same for the
    // first two rows.
    QCOMPARE(QByteArray::fromStdString(w.current_table), table);
    app.choose_file("nomes.csv", "nome\nAna\n");
    QVERIFY(app.mapping_title());
    QVERIFY(app.mapping_title()->text().contains(shown));
    QTest::mouseClick(w.import_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes.size(), size_t{1});
    QCOMPARE(app.dialogs().boxes[0].title, kSummaryTitle);
    // Only the picked table gains the row.
    for (const char* other : {"vendas\xfe", "vendas\xff", "caf\xe9"}) {
      const auto rows = sqlite_rows(db, std::string("SELECT nome FROM \"") + other + "\"");
      QCOMPARE(rows.size(), size_t{table == other ? 1u : 0u});
    }
  }

  // Names that hold direction controls and zero-width characters show them by their code points in the table
  // list, in the mapping view's title, labels and choices, and in the summary's details, while the statements
  // use the names themselves: the rows go into the columns picked. Shown raw, "clientes\u202Etxt.exe" reads
  // "clientesexe.txt".
  void names_with_invisible_characters_show_them_and_import_into_the_real_columns() {
    AppHarness app;
    auto& w = app.window();
    const auto db = app / "nomes.db";
    // U+202E and U+2066 are direction controls and U+200B is zero-width. The CHECK on the name's
    // length lets Ana (3 characters) through and refuses Joaquina (8), and the constraint's name
    // also holds U+202E.
    const std::string table = "clientes\u202Etxt.exe", name = "no\u2066me", city = "ci\u200Bdade";
    sqlite_exec(db, "CREATE TABLE \"" + table + "\" (\"" + name +
                        "\" TEXT CONSTRAINT \"curto\u202Eok\" CHECK (length(\"" + name + "\") < 6), \"" + city +
                        "\" TEXT); CREATE TABLE clientes (x TEXT)");
    app.connect_to(db.string());
    QVERIFY(combo_items(w.table_combo).contains(QStringLiteral("clientes<U+202E>txt.exe")));
    app.pick_table("clientes<U+202E>txt.exe");
    QCOMPARE(w.current_table, table);
    app.choose_file("dados.csv", "cidade\u200B,nome\nBelém,Ana\nNatal,Joaquina\n");
    QVERIFY(app.mapping_title());
    QVERIFY2(app.mapping_title()->text().contains(QStringLiteral("→ clientes<U+202E>txt.exe (SQLite)")),
             qPrintable(app.mapping_title()->text()));
    QStringList labels;
    for (QLabel* label : w.scroll_frame->interior->findChildren<QLabel*>()) labels << label->text();
    QVERIFY2(labels.contains(QStringLiteral("no<U+2066>me")) && labels.contains(QStringLiteral("ci<U+200B>dade")),
             qPrintable(labels.join(QStringLiteral(" | "))));
    QComboBox* name_choice = app.choice_combo(name);
    QComboBox* city_choice = app.choice_combo(city);
    QVERIFY(name_choice && city_choice);
    const QStringList options{QStringLiteral("(Ignorar)"), QStringLiteral("0: cidade<U+200B>"),
                              QStringLiteral("1: nome")};
    QCOMPARE(combo_items(name_choice), options);
    // Each choice is first set to index 0 and then to the wanted index, so the change signal fires
    // even if the wanted index was already current.
    city_choice->setCurrentIndex(0);
    city_choice->setCurrentIndex(1);
    name_choice->setCurrentIndex(0);
    name_choice->setCurrentIndex(2);
    // The mapping keeps the header's real zero-width character, not its shown form.
    QCOMPARE(w.mapping_vars.get(city), std::optional<std::string>("0: cidade\u200B"));
    QTest::mouseClick(w.import_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes.size(), size_t{1});
    const RecordedBox& summary = app.dialogs().boxes[0];
    QVERIFY2(summary.details.find("curto<U+202E>ok") != std::string::npos, summary.details.c_str());
    // Neither the raw U+202E nor anything else from the names reaches the details unescaped.
    QVERIFY2(summary.details.find("\u202E") == std::string::npos, summary.details.c_str());
    // Joaquina fails the CHECK, so only Ana's row lands, each value in the column that was picked
    // for it.
    QCOMPARE(sqlite_rows(db, "SELECT \"" + name + "\", \"" + city + "\" FROM \"" + table + "\""),
             (std::vector<std::vector<std::string>>{{"Ana", "Belém"}}));
  }
};

std::unique_ptr<QObject> make_import_test() { return std::make_unique<ImportTest>(); }

#include "ImportTest.moc"
