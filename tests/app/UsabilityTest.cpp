// The window for every user: Enter connects, Tab follows the layout, the wheel leaves the table alone,
// screen readers get names, Qt's own dialogs speak Portuguese, the password is not drawn, and the file
// label keeps its width.
#include <QAbstractProxyModel>
#include <QAccessible>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QTreeView>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <optional>

#include "AppHarness.h"
#include "fixtures.h"
#include "app_tests.h"
#include "app/QtDialogs.h"
#include "tests/support/TempDir.h"
#include "tests/support/system_files.h"
#include "tests/db/server_fixtures.h"
#include "tests/db/PgSchema.h"

namespace {

// Two tables, so a connect can be checked by its count of 2 and by the table list in the
// drop-down.
const std::string kTwoTables = "CREATE TABLE clientes (nome TEXT, cidade TEXT); CREATE TABLE pedidos (id INTEGER);";

// The window connected to loja.db (kTwoTables), clientes picked and a CSV file of its two columns chosen.
void map_two_columns(AppHarness& app) {
  // Steps run in this order because picking the table before choosing the file is what builds one
  // choice combo per column, nome and cidade.
  sqlite_exec(app / "loja.db", kTwoTables);
  app.connect_to((app / "loja.db").string());
  app.pick_table("clientes");
  app.choose_file("clientes.csv", "nome,cidade\nAna,Belém\n");
}

// Sends one wheel event to the widget's centre; a delta of 120 or -120 is one notch of a usual
// mouse wheel.
void send_wheel(QWidget* widget, int delta) {
  const QPointF at = QRectF(widget->rect()).center();
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // sendEvent delivers the event at once, so the checks after the call already see whatever the
  // widget did with it.
  QApplication::sendEvent(widget, &event);
}

// The labels that a screen reader is given as the widget's Label relation.
QStringList label_relations(QWidget* widget) {
  QStringList out;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  // Each relation pairs the labelling interface with its kind; only that interface's Name is kept,
  // which is the label's visible text.
  for (const auto& [other, relation] : iface->relations(QAccessible::Label)) out << other->text(QAccessible::Name);
  return out;
}

}  // namespace

class UsabilityTest : public QObject {
  Q_OBJECT

 private slots:
  // The connection field is filled but the connect button is never pressed, so the only way the
  // table list can appear is the Return key.
  void enter_in_the_connection_field_connects() {
    AppHarness app;
    auto& w = app.window();
    sqlite_exec(app / "loja.db", kTwoTables);
    w.connection_entry->setText(QString::fromStdString((app / "loja.db").string()));
    focus(w.connection_entry);
    QTest::keyClick(w.connection_entry, Qt::Key_Return);
    QCOMPARE(w.db_info_label->text(), QStringLiteral("Conectado: SQLite | 2 tabelas encontradas"));
    QCOMPARE(combo_items(w.table_combo), (QStringList{"clientes", "pedidos"}));
  }

  // Tabs from the connection field through the window and records where the focus lands after each
  // press.
  void tab_moves_through_the_controls_in_the_order_of_the_layout() {
    AppHarness app;
    auto& w = app.window();
    map_two_columns(app);
    // The file from map_two_columns adds one choice combo per column, and they sit between the
    // NULL check box and the import buttons.
    const std::vector<QWidget*> expected = {w.connection_entry,    w.browse_button,          w.connect_button,
                                            w.table_combo,         w.select_file_button,     w.auto_map_button,
                                            w.empty_as_none_check, app.choice_combo("nome"), app.choice_combo("cidade"),
                                            w.import_button,       w.test_import_button};
    focus(w.connection_entry);
    std::vector<QWidget*> seen = {QApplication::focusWidget()};
    // The loop starts at 1 because the first entry is the widget focused before any Tab; ten
    // presses fill the other ten places.
    for (size_t i = 1; i < expected.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      seen.push_back(QApplication::focusWidget());
    }
    QCOMPARE(seen, expected);
  }

  // Round the whole chain, from the connection field back to it: a screen reader names every stop.
  void every_tab_stop_has_a_name() {
    AppHarness app;
    auto& w = app.window();
    map_two_columns(app);
    focus(w.connection_entry);
    QStringList unnamed;
    std::vector<QWidget*> stops;
    // A do-while records the starting field before the first Tab; the loop stops once the focus is
    // back on the connection field, or after 50 stops in case it never gets back.
    do {
      QWidget* stop = QApplication::focusWidget();
      stops.push_back(stop);
      if (accessible_text(stop, QAccessible::Name).trimmed().isEmpty())
        unnamed << QString::fromLatin1(stop->metaObject()->className()) + QLatin1Char(' ') + stop->objectName();
      QTest::keyClick(stop, Qt::Key_Tab);
    } while (QApplication::focusWidget() != w.connection_entry && stops.size() < 50);
    QCOMPARE(unnamed, QStringList());
    // The eleven controls of tab_moves_through_the_controls_in_the_order_of_the_layout, and nothing else.
    QCOMPARE(stops.size(), size_t{11});
    // The scroll frame that holds the mapping rows must not take the focus itself.
    QVERIFY(std::find(stops.begin(), stops.end(), w.scroll_frame) == stops.end());
  }

  // The sent notches go up, down and up; if the drop-down took them, the table would change and
  // the mapping area would be rebuilt.
  void the_wheel_over_the_table_drop_down_changes_nothing() {
    AppHarness app;
    auto& w = app.window();
    map_two_columns(app);
    QLabel* view = app.mapping_title();
    for (int delta : {-120, 120, -120}) send_wheel(w.table_combo, delta);
    QCOMPARE(w.table_var(), QStringLiteral("clientes"));
    QCOMPARE(w.current_table, std::string("clientes"));
    // The title label is compared as a pointer: the same object means the mapping area was not
    // rebuilt.
    QCOMPARE(app.mapping_title(), view);
  }

  void controls_have_accessible_names() {
    AppHarness app;
    auto& w = app.window();
    map_two_columns(app);
    QCOMPARE(accessible_text(w.connection_entry, QAccessible::Name), QStringLiteral("Conexão do Banco"));
    QCOMPARE(w.table_combo->accessibleName(), QStringLiteral("Tabela do Banco"));
    // The Label relation carries the label's text with its colon, while the accessible name has
    // none.
    QCOMPARE(label_relations(w.table_combo), QStringList{"Tabela do Banco:"});
    QCOMPARE(accessible_text(w.empty_as_none_check, QAccessible::Name),
             QStringLiteral("Campos vazios: Salvar como NULL"));
    for (const char* column : {"nome", "cidade"}) {
      QComboBox* combo = app.choice_combo(column);
      QCOMPARE(combo->accessibleName(), QStringLiteral("Coluna no Arquivo para ") + column);
      // Each choice combo is labelled by its table column's name, so a screen reader says which
      // column the combo fills.
      QCOMPARE(label_relations(combo), QStringList{column});
    }
  }

  // A table kept after a reconnect to a database without it is drawn as the placeholder; a screen reader,
  // which on Linux reads a drop-down's current text as its name, gets that same text.
  void a_kept_table_is_read_by_screen_readers() {
    // Builds a table kept across a reconnect: pedidos is picked in a.db, then the window connects
    // to b.db, which has only produtos.
    AppHarness app;
    auto& w = app.window();
    sqlite_exec(app / "a.db", kTwoTables);
    sqlite_exec(app / "b.db", "CREATE TABLE produtos (id INTEGER)");
    app.connect_to((app / "a.db").string());
    app.pick_table("pedidos");
    app.connect_to((app / "b.db").string());
    QCOMPARE(w.table_var(), QStringLiteral("pedidos"));
    QCOMPARE(accessible_text(w.table_combo, QAccessible::Name), QStringLiteral("pedidos"));
    app.pick_table("produtos");
    // Once a real table is picked, the name a screen reader gets follows the drop-down's current
    // text, while accessibleName keeps the fixed label.
    QCOMPARE(accessible_text(w.table_combo, QAccessible::Name), QStringLiteral("produtos"));
    QCOMPARE(w.table_combo->accessibleName(), QStringLiteral("Tabela do Banco"));
  }

  // Opens the file dialog through the program's own dialogs and reads the text of its accept
  // button.
  void the_file_dialog_speaks_portuguese() {
    QWidget parent;
    QtDialogs dialogs(&parent);
    QString accept_text;
    // With a zero delay the timer fires inside the modal dialog's event loop; it reads the Open
    // button's text and rejects the dialog, so the blocking call below returns.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      if (auto* box = dialog->findChild<QDialogButtonBox*>())
        if (QPushButton* open = box->button(QDialogButtonBox::Open)) accept_text = open->text();
      dialog->reject();
    });
    // A rejected dialog gives no file, so the call must return an empty optional.
    QCOMPARE(dialogs.get_open_file_name("Selecione o arquivo de dados", {{"Arquivos CSV/TXT", "*.csv"}}), std::nullopt);
    // The ampersand marks the keyboard shortcut letter of the Portuguese text.
    QCOMPARE(accept_text, QStringLiteral("&Abrir"));
  }

  // The list's sizes, types and dates are written in Portuguese whatever the locale the tests run under, and
  // each column is at least as wide as its heading and its texts.
  void the_file_list_speaks_portuguese() {
    TempDir dir;
    std::filesystem::create_directory(dir / "planilhas");
    // Sizes picked to show both forms: 473 stays in bytes, and 5828 / 1024 ≈ 5.69 is shown as 5,7
    // kB with a decimal comma.
    write_file(dir / "clientes.csv", std::string(473, 'x'));
    write_file(dir / "clientes.xlsx", std::string(5828, 'x'));
    write_file(dir / "notas.md", "x");
    write_file(dir / "LEIAME", "x");
    // One fixed local time is set on every entry, so each row must show the same date text.
    const QDateTime noon(QDate(2026, 12, 17), QTime(14, 30));
    // QDateTime seconds go through system_clock into the file clock that set_modification_time
    // expects.
    const auto stamp = std::filesystem::file_time_type::clock::from_sys(
        std::chrono::system_clock::from_time_t(noon.toSecsSinceEpoch()));
    for (const char* name : {"planilhas", "clientes.csv", "clientes.xlsx", "notas.md", "LEIAME"})
      set_modification_time(dir / name, stamp);
    QWidget parent;
    const auto dialog =
        QtDialogs::open_file_dialog(&parent, "Selecione o arquivo de dados", {{"Todos os arquivos", "*.*"}});
    dialog->setDirectory(QString::fromStdString(dir.path().string()));
    dialog->resize(900, 500);
    dialog->show();
    // The view shows the proxy model; the file system model behind it is reached through
    // sourceModel.
    QAbstractProxyModel* list = dialog->proxyModel();
    QVERIFY(list);
    auto* files = qobject_cast<QFileSystemModel*>(list->sourceModel());
    QVERIFY(files);
    // name -> size, type, date as the list shows them
    const std::vector<std::pair<std::string, QStringList>> expected = {
        {"planilhas", {"", "Pasta", "17/12/2026 14:30"}},
        {"clientes.csv", {"473 bytes", "Arquivo CSV", "17/12/2026 14:30"}},
        {"clientes.xlsx", {"5,7 kB", "Planilha do Excel", "17/12/2026 14:30"}},
        {"notas.md", {"1 byte", "Arquivo MD", "17/12/2026 14:30"}},
        {"LEIAME", {"1 byte", "Arquivo", "17/12/2026 14:30"}},
    };
    for (const auto& [name, texts] : expected) {
      // Entries are looked up by path in the source model, then each column's cell is mapped to
      // the proxy to read the text the view shows.
      const QModelIndex file = files->index(QString::fromStdString((dir / name).string()));
      for (int col = 1; col <= 3; ++col)
        QTRY_COMPARE(list->mapFromSource(file.siblingAtColumn(col)).data().toString(), texts[col - 1]);
    }
    auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view);
    // Waits until all five entries are listed before any width is measured.
    QTRY_COMPARE(list->rowCount(list->mapFromSource(files->index(QString::fromStdString(dir.path().string())))), 5);
    // Lets pending layout events resize the header sections before they are measured.
    QApplication::processEvents();
    for (int col = 1; col <= 3; ++col) {
      const QString heading = list->headerData(col, Qt::Horizontal).toString();
      QVERIFY2(view->header()->sectionSize(col) >= view->header()->sectionSizeHint(col), qPrintable(heading));
      for (const auto& [name, texts] : expected) {
        const int text_width = view->fontMetrics().horizontalAdvance(texts[col - 1]);
        // The column must be strictly wider than each text, so none of them is cut or elided.
        QVERIFY2(view->header()->sectionSize(col) > text_width, qPrintable(texts[col - 1]));
      }
    }
    QCOMPARE(list->headerData(3, Qt::Horizontal).toString(), QStringLiteral("Data de modificação"));
  }

  // The mask is always six bullets, whatever the password's length: the one-letter password x is
  // drawn the same as segredo.
  void the_password_is_drawn_masked_without_the_focus_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("drawn");
    QTest::addColumn<QString>("drawn_after_typing");  // after "9" is typed at the end with the focus
    QTest::newRow("server text") << "mmb:segredo@localhost:5432/loja"
                                 << "mmb:••••••@localhost:5432/loja"
                                 << "mmb:••••••@localhost:5432/loja9";
    QTest::newRow("one-letter password") << "mmb:x@localhost/loja"
                                         << "mmb:••••••@localhost/loja"
                                         << "mmb:••••••@localhost/loja9";
    // Here the typed 9 joins the password itself, abc1239, so it disappears into the same mask and
    // the drawn text does not change.
    QTest::newRow("URL with password option") << "postgresql://localhost/loja?user=mmb&password=abc123"
                                              << "postgresql://localhost/loja?user=mmb&password=••••••"
                                              << "postgresql://localhost/loja?user=mmb&password=••••••";
    QTest::newRow("no password") << "mmb@localhost/loja"
                                 << "mmb@localhost/loja"
                                 << "mmb@localhost/loja9";
    // With the "9" the text no longer ends in ".db": it is a server text, whose password is masked.
    QTest::newRow("SQLite path") << "dados/a:b@c.db"
                                 << "dados/a:b@c.db"
                                 << "dados/a:••••••@c.db9";
    QTest::newRow("default path") << "dados/sql.db"
                                  << "dados/sql.db"
                                  << "dados/sql.db9";
  }

  // The field draws a masked text while unfocused; connection_var holds the real text in every
  // state.
  void the_password_is_drawn_masked_without_the_focus() {
    QFETCH(QString, text);
    QFETCH(QString, drawn);
    QFETCH(QString, drawn_after_typing);
    AppHarness app;
    auto& w = app.window();
    w.connection_entry->setText(text);
    QCOMPARE(w.connection_entry->text(), drawn);
    // Screen readers get the same masked value that is drawn, so the password is not read out
    // either.
    QCOMPARE(accessible_text(w.connection_entry, QAccessible::Value), drawn);
    QCOMPARE(w.connection_var(), text);
    focus(w.connection_entry);
    QCOMPARE(w.connection_entry->text(), text);
    QCOMPARE(accessible_text(w.connection_entry, QAccessible::Value), text);
    // Typed while focused, masked again when the focus leaves.
    QTest::keyClicks(w.connection_entry, QStringLiteral("9"));
    // Moving the focus to the browse button is what masks the field again; QTRY waits for the
    // focus change to be processed.
    w.browse_button->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(!w.connection_entry->hasFocus());
    QCOMPARE(w.connection_var(), text + "9");
    QCOMPARE(w.connection_entry->text(), drawn_after_typing);
  }

  // The field is unfocused and draws the mask; the server gets the password as typed.
  void connecting_with_the_field_masked_uses_the_real_password() {
    // A missing server fails this function alone; an exception would end every test class.
    std::optional<PgSchema> scratch;
    QVERIFY_THROWS_NO_EXCEPTION(scratch.emplace());
    // Reached only once emplace succeeded, as the check above returns on an exception.
    PgSchema& schema = *scratch;
    schema.execute("CREATE TABLE clientes (nome TEXT)");
    AppHarness app;
    auto& w = app.window();
    const std::string text = "postgresql://" + schema.tail();
    w.connection_entry->setText(QString::fromStdString(text));
    QVERIFY(!w.connection_entry->hasFocus());
    // Confirms the field really shows the mask before the click, so the connect below cannot have
    // read the password from the drawn text.
    QVERIFY(w.connection_entry->text().contains(QString::fromUtf8(ConnectionField::kShownMask)));
    QTest::mouseClick(w.connect_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{});
    // The stored connection is the unmasked text, proved also by the server listing its one table.
    QCOMPARE(w.db_connection, std::optional<std::string>(text));
    QCOMPARE(combo_items(w.table_combo), QStringList{"clientes"});
  }

  void the_file_label_keeps_its_width_and_elides_a_long_name_in_the_middle() {
    AppHarness app;
    auto& w = app.window();
    // Width and the auto-map button's x are taken before any file is chosen, as the baseline for
    // both names.
    const int width = w.file_label->width();
    const int auto_map_x = w.auto_map_button->mapTo(&w, QPoint()).x();
    app.choose_file("a.csv", "nome\nAna\n");
    QCOMPARE(w.file_label->text(), QStringLiteral("a.csv"));
    QCOMPARE(w.file_label->toolTip(), QString::fromStdString((app / "a.csv").string()));
    // The 120 x's make the name far wider than the label, so it has to be elided.
    const std::string long_name = "relatorio_" + std::string(120, 'x') + "_final.csv";
    app.choose_file(long_name, "nome\nAna\n");
    const QString shown = w.file_label->text();
    QVERIFY2(shown.startsWith(QStringLiteral("relatorio_")) && shown.endsWith(QStringLiteral("_final.csv")) &&
                 shown.contains(QStringLiteral("…")),
             qPrintable(shown));
    QCOMPARE(w.file_label->toolTip(), QString::fromStdString((app / long_name).string()));
    // Neither the label nor the button to its right moved, so the long name did not widen the row.
    QCOMPARE(w.file_label->width(), width);
    QCOMPARE(w.auto_map_button->mapTo(&w, QPoint()).x(), auto_map_x);
  }
};

std::unique_ptr<QObject> make_usability_test() { return std::make_unique<UsabilityTest>(); }

#include "UsabilityTest.moc"
