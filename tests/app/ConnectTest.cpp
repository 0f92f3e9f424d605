// Browsing for a database, connecting and picking a table.
#include <QComboBox>
#include <QFileSystemModel>
#include <QListView>
#include <QProgressDialog>
#include <QTest>

#include <chrono>

#include "app/QtDialogs.h"

#include "AppHarness.h"
#include "fixtures.h"
#include "app_tests.h"
#include "WindowSnapshot.h"
#include "tests/support/SilentListener.h"

namespace {

// Compared against the recorded boxes where a step must show nothing.
const std::vector<RecordedBox> kNoBoxes;
// The second box of every failed connect, shown after any error box, and also when a database has
// no tables.
const RecordedBox kNoTables{"Erro", "Não foi possível conectar ou não há tabelas no banco"};

// The status label's colour is read from its palette's text role, which the window sets to green
// or red.
QColor status_colour(MultiDatabaseApp& w) { return w.db_info_label->palette().color(QPalette::WindowText); }

using Clock = std::chrono::steady_clock;
// The window tests' limit, and how late after it the box may come (the last wait slice, a driver's rounding).
constexpr std::chrono::seconds kTestLimit{1};
// With kTestLimit, a box is accepted between about 0.95 s and 3 s after the click.
constexpr std::chrono::seconds kLateness{2};

// `text` with every "{port}" replaced by `port`.
std::string with_port(QString text, const std::string& port) {
  // Replaces every occurrence, so a row's connection text and expected failure text can each hold
  // the listener's port.
  return text.replace(QStringLiteral("{port}"), QString::fromStdString(port)).toStdString();
}

// Seconds from `start` to the first box the action showed.
double seconds_to_first_box(AppHarness& app, const std::function<void()>& action) {
  // Only the time of the first box is kept; later boxes in the same action leave it unchanged.
  std::optional<Clock::time_point> first_box;
  app.dialogs().on_box = [&first_box](const RecordedBox&) {
    if (!first_box) first_box = Clock::now();
  };
  const auto start = Clock::now();
  action();
  // Cleared before returning, since the callback holds a reference to the local first_box. Returns
  // -1 when no box came.
  app.dialogs().on_box = nullptr;
  return first_box ? std::chrono::duration<double>(*first_box - start).count() : -1;
}

}  // namespace

class ConnectTest : public QObject {
  Q_OBJECT

 private slots:
  // A server that takes the connection and never answers, on each kind and on the detection's probes (a text
  // without scheme or keyword, which would otherwise become an SQLite file of that name): after the limit,
  // the box of a failed connect naming the server and the limit, and the window as it was. FreeTDS (the test
  // ODBC configuration's "FreeTDS") stands for the SQL Server driver; no Oracle driver exists here.
  void a_silent_server_gives_up_after_the_limit_data() {
    // Each row is a connection text and the failure text its box must carry. Both hold "{port}",
    // which the test fills in with the listener's port.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("failure");
    QTest::newRow("PostgreSQL") << "postgresql://u@127.0.0.1:{port}/loja"
                                << "o servidor PostgreSQL em 127.0.0.1:{port} não respondeu em 1 s";
    QTest::newRow("MySQL") << "mysql://u@127.0.0.1:{port}/loja"
                           << "o servidor MySQL em 127.0.0.1:{port} não respondeu em 1 s";
    QTest::newRow("SQL Server") << "mssql+odbc://u:p@127.0.0.1:{port}/loja?driver=FreeTDS"
                                << "o servidor SQL Server em 127.0.0.1:{port} não respondeu em 1 s";
    QTest::newRow("detection's probes") << "u@127.0.0.1:{port}"
                                        << "o servidor em 127.0.0.1:{port} não respondeu em 1 s";
  }

  void a_silent_server_gives_up_after_the_limit() {
    QFETCH(QString, text);
    QFETCH(QString, failure);
    // The SQL Server row needs the test ODBC configuration to find the FreeTDS driver.
    required_env("ODBCSYSINI");
    AppHarness app;
    auto& w = app.window();
    // A mapped table gives the window visible state, which the snapshot compares after the failed
    // connect.
    map_sample_sqlite(app);
    QVERIFY(app.mapping_title());
    const WindowSnapshot before(app);
    // The entry count catches any file the connect creates, such as an SQLite file named after the
    // text.
    const auto entries_before = std::distance(std::filesystem::directory_iterator(app.dir()), {});

    SilentListener listener;
    const std::string silent = with_port(text, listener.port());
    // Shortens the window's limit so the test waits one second instead of fifteen.
    w.connect_limit = kTestLimit;
    const double took = seconds_to_first_box(app, [&] { app.connect_to(silent); });
    // The lower bound shows the window waited for the limit. For a 1 s limit, a box at 0.97 s
    // passes and one at 0.9 s fails.
    QVERIFY2(took >= kTestLimit.count() - 0.05, qPrintable(QString::number(took)));
    QVERIFY2(took < (kTestLimit + kLateness).count(), qPrintable(QString::number(took)));
    // Exactly two boxes: the access error naming the server and the limit, then the no-tables box.
    QCOMPARE(app.dialogs().boxes,
             (std::vector<RecordedBox>{
                 {"Erro", "Erro ao acessar o banco de dados: " + with_port(failure, listener.port())}, kNoTables}));

    // The typed text stays in the entry after the failure.
    QCOMPARE(w.connection_var().toStdString(), silent);
    const std::string changed = WindowSnapshot(app).differences(before);
    QVERIFY2(changed.empty(), changed.c_str());
    auto* progress = w.findChild<QProgressDialog*>();
    // A progress dialog may remain as a child, but it must not be left showing.
    QVERIFY(!progress || !progress->isVisible());
    QCOMPARE(std::distance(std::filesystem::directory_iterator(app.dir()), {}), entries_before);
  }

  // The import's connect keeps the window's limit too: the server of the last connect stopped answering.
  void an_import_whose_server_is_silent_gives_up_after_the_limit() {
    AppHarness app;
    auto& w = app.window();
    map_sample_sqlite(app);
    QVERIFY(w.import_button->isEnabled());
    SilentListener listener;
    // Set directly, so the import connects to the listener as if it had been the last connected
    // server.
    w.db_connection = "mysql://u@127.0.0.1:" + listener.port() + "/loja";
    w.connect_limit = kTestLimit;
    const double took = seconds_to_first_box(app, [&] { QTest::mouseClick(w.import_button, Qt::LeftButton); });
    // took >= 0 requires that a box appeared at all; there is no lower bound here.
    QVERIFY2(took >= 0 && took < (kTestLimit + kLateness).count(), qPrintable(QString::number(took)));
    QCOMPARE(app.dialogs().boxes,
             (std::vector<RecordedBox>{{"Erro", "Erro ao conectar no banco MySQL: o servidor MySQL em 127.0.0.1:" +
                                                    listener.port() + " não respondeu em 1 s"}}));
  }

  // The limit a user meets, which the README states.
  void the_connect_limit_is_fifteen_seconds() {
    AppHarness app;
    // Checked on a fresh window, before any test lowers it.
    QCOMPARE(app.window().connect_limit, std::chrono::seconds(15));
  }

  void an_empty_text_is_refused_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("spaces") << "   ";
    // No-break and ideographic spaces count as blank too, not just ASCII whitespace.
    QTest::newRow("tab, no-break and ideographic spaces") << "\t\u00A0\u3000 ";
  }

  void an_empty_text_is_refused() {
    QFETCH(QString, text);
    AppHarness app;
    app.connect_to(text.toStdString());
    QCOMPARE(app.dialogs().boxes, (std::vector<RecordedBox>{{"Erro", "Digite uma conexão de banco de dados"}}));
    // A refused text never reaches a connect: there is no inspector, the status is unchanged and
    // no default database file is created.
    QVERIFY(!app.window().inspector);
    QCOMPARE(app.window().db_info_label->text(), QStringLiteral("Não conectado"));
    QVERIFY(!std::filesystem::exists(app / "dados" / "sql.db"));
  }

  void the_default_path_creates_an_empty_database() {
    AppHarness app;
    // The connection entry is left as the window fills it, so the click connects to the default
    // dados/sql.db.
    QTest::mouseClick(app.window().connect_button, Qt::LeftButton);
    QVERIFY(std::filesystem::is_regular_file(app / "dados" / "sql.db"));
    // The new database has no tables, so the only box is kNoTables, even though the file was
    // created and an inspector exists.
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{kNoTables});
    QVERIFY(app.window().inspector);
    QVERIFY(app.window().tables.empty());
    // A connect without tables records no connection or kind, and the status stays red.
    QVERIFY(!app.window().db_connection);
    QVERIFY(!app.window().db_type);
    QCOMPARE(app.window().db_info_label->text(), QStringLiteral("Não conectado"));
    QCOMPARE(status_colour(app.window()), QColor("red"));
  }

  void a_plain_file_named_dados_gives_two_boxes() {
    AppHarness app;
    // Replacing the folder with a plain file makes the database path under it unusable.
    std::filesystem::remove(app / "dados");
    write_file(app / "dados", "um arquivo comum");
    QTest::mouseClick(app.window().connect_button, Qt::LeftButton);
    const auto& boxes = app.dialogs().boxes;
    QCOMPARE(boxes.size(), size_t{2});
    // The first box's detail depends on the failure, so only its prefix is compared.
    QVERIFY2(boxes[0].text.starts_with("Erro ao acessar o banco de dados: "), boxes[0].text.c_str());
    QCOMPARE(boxes[1], kNoTables);
    QVERIFY(std::filesystem::is_regular_file(app / "dados"));
  }

  void a_good_connect_fills_status_and_list() {
    AppHarness app;
    sqlite_exec(app / "um.db", "CREATE TABLE clientes (nome TEXT, saldo NUMERIC(10,2));");
    const std::string path = (app / "um.db").string();
    // Leading ASCII spaces and a trailing no-break space are trimmed, and db_connection holds the
    // bare path.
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
    // A connect fills the list but chooses no table.
    QCOMPARE(w.table_var(), QString());
    QCOMPARE(w.current_table, std::string());
  }

  void a_failed_reconnect_keeps_status_and_list() {
    AppHarness app;
    sqlite_exec(app / "dois.db", "CREATE TABLE a (x TEXT); CREATE TABLE b (y TEXT);");
    // Creating and dropping a table leaves a valid database file that has no tables.
    sqlite_exec(app / "vazio.db", "CREATE TABLE t (z); DROP TABLE t;");
    auto& w = app.window();
    app.connect_to((app / "dois.db").string());
    app.pick_table("b");
    app.connect_to((app / "vazio.db").string());
    // The failed connect empties w.tables but keeps the drop-down, the status, the chosen table
    // and the earlier connection.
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
    // The new list lacks "b", yet both the shown text and current_table stay "b".
    app.connect_to((app / "c.db").string());
    QCOMPARE(combo_items(w.table_combo), QStringList{"c"});
    QCOMPARE(w.table_var(), QStringLiteral("b"));
    QCOMPARE(w.current_table, std::string("b"));
    QCOMPARE(w.db_info_label->text(), QStringLiteral("Conectado: SQLite | 1 tabelas encontradas"));

    app.connect_to((app / "ab.db").string());
    QCOMPARE(combo_items(w.table_combo), (QStringList{"a", "b"}));
    // Once "b" is back in the list, the drop-down shows it as current.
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
    // Starting at index 0 makes Down land on "b", the second table.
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
    // A null answer plays the user cancelling the file dialog.
    app.dialogs().file_answers.push_back(std::nullopt);
    QTest::mouseClick(w.browse_button, Qt::LeftButton);
    QCOMPARE(w.connection_var(), QStringLiteral("digitado à mão"));
    QCOMPARE(app.dialogs().file_requests.size(), size_t{1});
    QCOMPARE(app.dialogs().file_requests[0].title, std::string("Selecione o arquivo do banco SQLite"));
    // The filters are recorded in order: *.db, then *.sqlite, then all files, which is index 2 in
    // the data rows.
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
    // Picking a file only fills the entry; no inspector is made and the status is unchanged.
    QVERIFY(!w.inspector);
    QCOMPARE(w.db_info_label->text(), QStringLiteral("Não conectado"));
  }
  // The dialog that "Procurar Arquivo" shows, on a folder with a dotless SQLite file (as a bare word makes)
  // and a .db file.
  void the_database_dialog_offers_files_by_its_filters_data() {
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("offered");
    // The filter column indexes the dialog's type list: 0 is *.db and 2 is *.*.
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
    // The title and filters the window asked for are reused to build the real dialog. The files
    // are written after the request.
    const FileRequest request = app.dialogs().file_requests.at(0);
    write_file(app / "vendas", "");
    write_file(app / "vendas.db", "");

    const std::unique_ptr<QFileDialog> dialog = QtDialogs::open_file_dialog(nullptr, request.title, request.filters);
    dialog->setDirectory(QString::fromStdString(app.dir().string()));
    // The dialog's own type drop-down is found by its object name; the check fails if the dialog
    // has no such child.
    auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    QVERIFY(combo);
    QCOMPARE(combo->itemText(2), QStringLiteral("All files (*.*)"));
    combo->setCurrentIndex(filter);
    // As in pick_table, the signal is emitted by hand so the dialog applies the chosen filter.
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
    // Only the dotless file separates the filters: *.* offers it, *.db does not.
    QCOMPARE(listed().contains(file), offered);
  }
};

// Returns the test object for the runner.
std::unique_ptr<QObject> make_connect_test() { return std::make_unique<ConnectTest>(); }

#include "ConnectTest.moc"
