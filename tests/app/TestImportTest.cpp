// "Testar Importação" in the window: enabled exactly when "Importar Dados" is, the next stop after it, named
// for screen readers, and its box "Resultado do Teste", after which the table and the window are as before
// and the import does what the test said.
#include <QAccessible>
#include <QPushButton>
#include <QTest>

#include "AppHarness.h"
#include "WindowSnapshot.h"
#include "app_tests.h"
#include "fixtures.h"

namespace {

const std::string kTables =
    "CREATE TABLE clientes (id INTEGER PRIMARY KEY, nome TEXT NOT NULL, cidade TEXT);"
    "CREATE TABLE vazia (x TEXT);";
// Rows 3 and 5 have no name and fail on the NOT NULL column.
const std::string kCsv = "Nome,Cidade\nAna,Belém\n ,Natal\nCaio,Crato\n,Sobral\n";
const std::string kTestTitle = "Resultado do Teste";

}  // namespace

class TestImportTest : public QObject {
  Q_OBJECT

 private slots:
  // Every step that enables or leaves "Importar Dados", in order on one window: the test button follows.
  void the_button_is_enabled_exactly_when_the_import_is() {
    AppHarness app;
    auto& w = app.window();
    sqlite_exec(app / "loja.db", kTables);
    const struct Step {
      const char* name;
      std::function<void()> act;
      bool enabled;
    } steps[] = {
        {"a new window", [] {}, false},
        {"connected", [&] { app.connect_to((app / "loja.db").string()); }, false},
        {"a header-only file before a table", [&] { app.choose_file("cabecalho.csv", "Nome,Cidade\n"); }, false},
        {"a table picked", [&] { app.pick_table("clientes"); }, false},
        {"a file with rows", [&] { app.choose_file("clientes.csv", kCsv); }, true},
        {"a file that cannot be read", [&] { app.choose_file("dados.json", "{}"); }, true},
        {"another table", [&] { app.pick_table("vazia"); }, true},
    };
    for (const Step& step : steps) {
      step.act();
      QVERIFY2(w.import_button->isEnabled() == step.enabled, step.name);
      QVERIFY2(w.test_import_button->isEnabled() == step.enabled, step.name);
    }
  }

  // Beside "Importar Dados", to its right on the same line, in its font; the stop after it, and the last.
  void the_button_sits_beside_the_import_and_follows_it_in_the_tab_order() {
    AppHarness app;
    auto& w = app.window();
    map_sample_sqlite(app);
    QCOMPARE(w.test_import_button->text(), QStringLiteral("Testar Importação"));
    QCOMPARE(w.test_import_button->font(), w.import_button->font());
    QCOMPARE(w.test_import_button->mapTo(&w, QPoint()).y(), w.import_button->mapTo(&w, QPoint()).y());
    QVERIFY(w.test_import_button->mapTo(&w, QPoint()).x() >
            w.import_button->mapTo(&w, QPoint()).x() + w.import_button->width());
    QCOMPARE(accessible_text(w.test_import_button, QAccessible::Name), QStringLiteral("Testar Importação"));
    QVERIFY(!accessible_text(w.test_import_button, QAccessible::Description).isEmpty());
    // The button's text is drawn whole.
    QVERIFY(w.test_import_button->width() >=
            w.test_import_button->fontMetrics().horizontalAdvance(w.test_import_button->text()));

    focus(w.import_button);
    QTest::keyClick(w.import_button, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.test_import_button);
    QTest::keyClick(w.test_import_button, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.connection_entry);
    QTest::keyClick(w.connection_entry, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), w.test_import_button);
  }

  // The box with the failed rows listed and in its details; the table and the window as before; then the
  // import, whose summary has the test's counts and lines, and a second test that counts from there.
  void the_box_says_what_the_import_then_does_and_nothing_changes() {
    AppHarness app;
    auto& w = app.window();
    sqlite_exec(app / "loja.db", kTables);
    app.connect_to((app / "loja.db").string());
    app.pick_table("clientes");
    app.choose_file("clientes.csv", kCsv);
    pick_choice(app.choice_combo("cidade"), "(Ignorar)");
    const WindowSnapshot before(app);
    const std::string file = w.filename;

    QTest::mouseClick(w.test_import_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes.size(), size_t{1});
    const RecordedBox tried = app.dialogs().boxes[0];
    QCOMPARE(tried.title, kTestTitle);
    const QStringList lines = QString::fromStdString(tried.text).split('\n');
    QVERIFY2(lines.size() == 5, tried.text.c_str());
    QCOMPARE(lines[0], QStringLiteral("Nada foi gravado. 2 linhas seriam importadas; 2 linhas falhariam:"));
    QCOMPARE(lines[1], QStringLiteral("Linha 3: NOT NULL constraint failed: clientes.nome"));
    QCOMPARE(lines[2], QStringLiteral("Linha 5: NOT NULL constraint failed: clientes.nome"));
    QCOMPARE(lines[3], QString());
    QVERIFY2(lines[4].contains(QStringLiteral("COMMIT")), qPrintable(lines[4]));
    QCOMPARE(QString::fromStdString(tried.details), lines.mid(1, 2).join('\n'));
    QCOMPARE(sqlite_rows(app / "loja.db", "SELECT COUNT(*) FROM clientes"),
             (std::vector<std::vector<std::string>>{{"0"}}));
    QCOMPARE(WindowSnapshot(app).differences(before), std::string());
    QCOMPARE(w.filename, file);
    QVERIFY(w.test_import_button->isEnabled());

    QTest::mouseClick(w.import_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes.size(), size_t{2});
    QCOMPARE(
        app.dialogs().boxes[1],
        (RecordedBox{"Resultado da Importação",
                     "Importação concluída para SQLite!\n\nLinhas importadas com sucesso: 2\nLinhas com erro: 2\n" +
                         lines.mid(1, 2).join('\n').toStdString(),
                     tried.details}));
    // The ignored column stayed out of both.
    QCOMPARE(sqlite_rows(app / "loja.db", "SELECT nome, cidade FROM clientes ORDER BY id"),
             (std::vector<std::vector<std::string>>{{"Ana", "NULL"}, {"Caio", "NULL"}}));

    QTest::mouseClick(w.test_import_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes.size(), size_t{3});
    QVERIFY2(app.dialogs().boxes[2].text.starts_with("Nada foi gravado. 2 linhas seriam importadas; 2 linhas"),
             app.dialogs().boxes[2].text.c_str());
    QCOMPARE(sqlite_rows(app / "loja.db", "SELECT COUNT(*) FROM clientes"),
             (std::vector<std::vector<std::string>>{{"2"}}));
  }

  // A test whose import fails outside a row (the last read of the file failed) shows the error, as the
  // import does, with the line that nothing was written, and no result.
  void a_test_that_fails_outside_a_row_shows_the_error_and_no_result() {
    AppHarness app;
    auto& w = app.window();
    map_sample_sqlite(app);
    std::filesystem::create_directory(app / "pasta.csv");
    app.choose_path(app / "pasta.csv");
    app.dialogs().boxes.clear();
    QTest::mouseClick(w.test_import_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes.size(), size_t{1});
    const std::string& said = app.dialogs().boxes[0].text;
    QCOMPARE(app.dialogs().boxes[0].title, std::string("Erro"));
    QVERIFY2(said.starts_with("Erro ao testar a importação: ") &&
                 said.ends_with("\n\nNada foi gravado: o teste não confirma (COMMIT) a transação."),
             said.c_str());
    QCOMPARE(sqlite_rows(app / "loja.db", "SELECT COUNT(*) FROM clientes"),
             (std::vector<std::vector<std::string>>{{"0"}}));
  }
};

std::unique_ptr<QObject> make_test_import_test() { return std::make_unique<TestImportTest>(); }

#include "TestImportTest.moc"
