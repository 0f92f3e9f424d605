// Browsing for a database, connecting and picking a table.
#include <QComboBox>
#include <QFileSystemModel>
#include <QListView>
#include <QTest>

#include "app/QtDialogs.h"

#include "AppHarness.h"
#include "fixtures.h"
#include "app_tests.h"

namespace {

const std::vector<RecordedBox> kNoBoxes;
const RecordedBox kNoTables{"Erro", "Não foi possível conectar ou não há tabelas no banco"};

QColor status_colour(MultiDatabaseApp& w) { return w.db_info_label->palette().color(QPalette::WindowText); }

}  // namespace

class ConnectTest : public QObject {
  Q_OBJECT

 private slots:
  void an_empty_text_is_refused_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("spaces") << "   ";
    QTest::newRow("tab, no-break and ideographic spaces") << "\t\u00A0\u3000 ";
  }

  void an_empty_text_is_refused() {
    QFETCH(QString, text);
    AppHarness app;
    app.connect_to(text.toStdString());
    QCOMPARE(app.dialogs().boxes, (std::vector<RecordedBox>{{"Erro", "Digite uma conexão de banco de dados"}}));
    QVERIFY(!app.window().inspector);
    QCOMPARE(app.window().db_info_label->text(), QStringLiteral("Não conectado"));
    QVERIFY(!std::filesystem::exists(app / "dados" / "sql.db"));
  }

  void the_default_path_creates_an_empty_database() {
    AppHarness app;
    QTest::mouseClick(app.window().connect_button, Qt::LeftButton);
    QVERIFY(std::filesystem::is_regular_file(app / "dados" / "sql.db"));
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{kNoTables});
    QVERIFY(app.window().inspector);
    QVERIFY(app.window().tables.empty());
    QVERIFY(!app.window().db_connection);
    QVERIFY(!app.window().db_type);
    QCOMPARE(app.window().db_info_label->text(), QStringLiteral("Não conectado"));
    QCOMPARE(status_colour(app.window()), QColor("red"));
  }

  void a_plain_file_named_dados_gives_two_boxes() {
    AppHarness app;
    std::filesystem::remove(app / "dados");
    write_file(app / "dados", "um arquivo comum");
    QTest::mouseClick(app.window().connect_button, Qt::LeftButton);
    const auto& boxes = app.dialogs().boxes;
    QCOMPARE(boxes.size(), size_t{2});
    QVERIFY2(boxes[0].text.starts_with("Erro ao acessar o banco de dados: "), boxes[0].text.c_str());
    QCOMPARE(boxes[1], kNoTables);
    QVERIFY(std::filesystem::is_regular_file(app / "dados"));
  }

  void a_good_connect_fills_status_and_list() {
    AppHarness app;
    sqlite_exec(app / "um.db", "CREATE TABLE clientes (nome TEXT, saldo NUMERIC(10,2));");
    const std::string path = (app / "um.db").string();
    app.connect_to("  " + path + "\u00A0");
    auto& w = app.window();
    QCOMPARE(app.dialogs().boxes, kNoBoxes);
    // Plural also for one table.
    QCOMPARE(w.db_info_label->text(), QStringLiteral("Conectado: SQLite | 1 tabelas encontradas"));
    QCOMPARE(status_colour(w), QColor("green"));
    QCOMPARE(combo_items(w.table_combo), QStringList{"clientes"});
    QCOMPARE(w.db_connection, std::optional<std::string>(path));
    QCOMPARE(w.db_type, std::optional<DatabaseKind>(DatabaseKind::kSqlite));
    QCOMPARE(w.tables.size(), size_t{1});
    QCOMPARE(w.table_var(), QString());
    QCOMPARE(w.current_table, std::string());
  }

  void a_failed_reconnect_keeps_status_and_list() {
    AppHarness app;
    sqlite_exec(app / "dois.db", "CREATE TABLE a (x TEXT); CREATE TABLE b (y TEXT);");
    sqlite_exec(app / "vazio.db", "CREATE TABLE t (z); DROP TABLE t;");
    auto& w = app.window();
    app.connect_to((app / "dois.db").string());
    app.pick_table("b");
    app.connect_to((app / "vazio.db").string());
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{kNoTables});
    QCOMPARE(w.db_info_label->text(), QStringLiteral("Conectado: SQLite | 2 tabelas encontradas"));
    QCOMPARE(status_colour(w), QColor("green"));
    QCOMPARE(combo_items(w.table_combo), (QStringList{"a", "b"}));
    QCOMPARE(w.table_var(), QStringLiteral("b"));
    QVERIFY(w.tables.empty());
    QCOMPARE(w.db_connection, std::optional<std::string>((app / "dois.db").string()));
    QCOMPARE(w.current_table, std::string("b"));
  }

  // The list is replaced; the shown table and current_table stay, also when the new list lacks them.
  void a_reconnect_keeps_the_shown_table() {
    AppHarness app;
    sqlite_exec(app / "ab.db", "CREATE TABLE a (x TEXT); CREATE TABLE b (y TEXT);");
    sqlite_exec(app / "c.db", "CREATE TABLE c (z TEXT);");
    auto& w = app.window();
    app.connect_to((app / "ab.db").string());
    app.pick_table("b");
    app.connect_to((app / "c.db").string());
    QCOMPARE(combo_items(w.table_combo), QStringList{"c"});
    QCOMPARE(w.table_var(), QStringLiteral("b"));
    QCOMPARE(w.current_table, std::string("b"));
    QCOMPARE(w.db_info_label->text(), QStringLiteral("Conectado: SQLite | 1 tabelas encontradas"));

    app.connect_to((app / "ab.db").string());
    QCOMPARE(combo_items(w.table_combo), (QStringList{"a", "b"}));
    QCOMPARE(w.table_combo->currentText(), QStringLiteral("b"));
    QCOMPARE(w.table_var(), QStringLiteral("b"));
    QCOMPARE(app.dialogs().boxes, kNoBoxes);
  }

  void picking_a_table_sets_current_table() {
    AppHarness app;
    sqlite_exec(app / "ab.db", "CREATE TABLE a (x TEXT); CREATE TABLE b (y TEXT);");
    app.connect_to((app / "ab.db").string());
    auto& w = app.window();
    // A real pick through the keyboard: Down moves to the next table and fires the selection event.
    w.table_combo->setFocus();
    w.table_combo->setCurrentIndex(0);
    QTest::keyClick(w.table_combo, Qt::Key_Down);
    QCOMPARE(w.table_var(), QStringLiteral("b"));
    QCOMPARE(w.current_table, std::string("b"));
    app.pick_table("a");
    QCOMPARE(w.current_table, std::string("a"));
  }

  void browse_then_cancel_keeps_the_text() {
    AppHarness app;
    auto& w = app.window();
    w.connection_entry->setText(QStringLiteral("digitado à mão"));
    app.dialogs().file_answers.push_back(std::nullopt);
    QTest::mouseClick(w.browse_button, Qt::LeftButton);
    QCOMPARE(w.connection_var(), QStringLiteral("digitado à mão"));
    QCOMPARE(app.dialogs().file_requests.size(), size_t{1});
    QCOMPARE(app.dialogs().file_requests[0].title, std::string("Selecione o arquivo do banco SQLite"));
    QCOMPARE(app.dialogs().file_requests[0].filters,
             (std::vector<FileFilter>{{"SQLite files", "*.db"}, {"SQLite files", "*.sqlite"}, {"All files", "*.*"}}));
    QCOMPARE(app.dialogs().boxes, kNoBoxes);
  }

  void browse_then_pick_replaces_the_text_without_connecting() {
    AppHarness app;
    auto& w = app.window();
    sqlite_exec(app / "escolhido.db", "CREATE TABLE t (x TEXT);");
    app.dialogs().file_answers.push_back((app / "escolhido.db").string());
    QTest::mouseClick(w.browse_button, Qt::LeftButton);
    QCOMPARE(w.connection_var(), QString::fromStdString((app / "escolhido.db").string()));
    QVERIFY(!w.inspector);
    QCOMPARE(w.db_info_label->text(), QStringLiteral("Não conectado"));
  }
  // The dialog that "Procurar Arquivo" shows, on a folder with a dotless SQLite file (as a bare word makes)
  // and a .db file.
  void the_database_dialog_offers_files_by_its_filters_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("offered");
    QTest::newRow("All files (*.*), dotless") << 2 << "vendas" << true;
    QTest::newRow("All files (*.*), with suffix") << 2 << "vendas.db" << true;
    QTest::newRow("SQLite files (*.db), dotless") << 0 << "vendas" << false;
    QTest::newRow("SQLite files (*.db), with suffix") << 0 << "vendas.db" << true;
  }

  void the_database_dialog_offers_files_by_its_filters() {
    QFETCH(int, filter);
    QFETCH(QString, file);
    QFETCH(bool, offered);
    AppHarness app;
    app.dialogs().file_answers.push_back(std::nullopt);
    QTest::mouseClick(app.window().browse_button, Qt::LeftButton);
    const FileRequest request = app.dialogs().file_requests.at(0);
    write_file(app / "vendas", "");
    write_file(app / "vendas.db", "");

    const std::unique_ptr<QFileDialog> dialog = QtDialogs::open_file_dialog(nullptr, request.title, request.filters);
    dialog->setDirectory(QString::fromStdString(app.dir().string()));
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(combo);
    QCOMPARE(combo->itemText(2), QStringLiteral("All files (*.*)"));
    combo->setCurrentIndex(filter);
    emit combo->activated(filter);
    dialog->show();
    auto* list = dialog->findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(list);
    const auto listed = [&] {
      QStringList names;
      const QModelIndex root = list->rootIndex();
      for (int row = 0; row < list->model()->rowCount(root); ++row)
        names << list->model()->index(row, 0, root).data().toString();
      return names;
    };
    // The folder is read in the background; the .db file is offered by every filter.
    QTRY_VERIFY2(listed().contains(QStringLiteral("vendas.db")), qPrintable(listed().join(',')));
    QCOMPARE(listed().contains(file), offered);
  }
};

std::unique_ptr<QObject> make_connect_test() { return std::make_unique<ConnectTest>(); }

#include "ConnectTest.moc"
