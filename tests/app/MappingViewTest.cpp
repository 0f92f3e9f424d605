// The data file choice, the three rebuild rules, the mapping view's lines, Auto Mapear and the field mapping.
#include <QAbstractItemView>
#include <QApplication>
#include <QGridLayout>
#include <QPointer>
#include <QWheelEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <cmath>

#include "AppHarness.h"
#include "fixtures.h"
#include "app_tests.h"
#include "app/mapping_view.h"
#include "app/widget_look.h"

namespace {

// Two tables: clientes has four columns whose names differ from the CSV headers only in case (nome
// against Nome, Cidade against cidade, saldo against Saldo), plus id, which no header matches;
// pedidos is only a second table to switch to.
const std::string kTables =
    "CREATE TABLE clientes (id INTEGER, nome TEXT, Cidade VARCHAR(60), saldo NUMERIC(10,2));"
    "CREATE TABLE pedidos (numero INTEGER, valor TEXT);";
// Four headers and two data rows; "extra" matches no column, so it appears only among the options,
// as "3: extra", each option being the header's index, a colon and the header.
const std::string kCsv = "Nome,cidade,Saldo,extra\nAna,Belém,1.5,x\nJoão,Natal,2,y\n";
// The same headers with no data row, which gives file_data present but empty rather than absent.
const std::string kHeaderOnlyCsv = "Nome,cidade,Saldo,extra\n";
// The box shown when a read yields no headers; tests compare it whole, title and text.
const RecordedBox kNoHeaders{"Erro", "Não foi possível ler os cabeçalhos do arquivo"};
// The proposals of clientes against kCsv, in column order.
const std::vector<std::pair<std::string, std::string>> kProposals = {
    {"id", "(Ignorar)"}, {"nome", "0: Nome"}, {"Cidade", "1: cidade"}, {"saldo", "2: Saldo"}};

// A window connected to a database with kTables.
struct Connected {
  // The tables are written first, so the connection's reading of the database already finds
  // clientes and pedidos.
  Connected() {
    sqlite_exec(app / "loja.db", kTables);
    app.connect_to((app / "loja.db").string());
  }
  // Declared before any use in the constructor body, so `app / "loja.db"` there resolves against a
  // fully built harness.
  AppHarness app;
  MultiDatabaseApp& w() { return app.window(); }
};

// Gives nullptr when the view has no grid layout or the cell is empty, which lets a test prove
// where the grid ends.
QWidget* grid_cell(QWidget* view, int row, int col) {
  auto* grid = qobject_cast<QGridLayout*>(view->layout());
  QLayoutItem* item = grid ? grid->itemAtPosition(row, col) : nullptr;
  return item ? item->widget() : nullptr;
}

// A cell that is missing or not a label yields a marker text instead of null, so a failing
// QCOMPARE prints a readable value.
QString cell_text(QWidget* view, int row, int col) {
  auto* label = qobject_cast<QLabel*>(grid_cell(view, row, col));
  return label ? label->text() : QStringLiteral("<not a label>");
}

// Looked up by object name under the scroll frame's interior; nullptr once the area has been
// emptied.
QWidget* mapping_view(MultiDatabaseApp& w) { return w.scroll_frame->interior->findChild<QWidget*>("mapping_view"); }

}  // namespace

// Each private slot is one test; a slot ending in _data supplies the rows that the slot of the
// same name without the suffix fetches.
class MappingViewTest : public QObject {
  Q_OBJECT

 private slots:
  void select_file_asks_with_the_five_filters() {
    AppHarness app;
    // A nullopt answer makes the file dialog return no path, so nothing is read and the window
    // keeps its empty state.
    app.dialogs().file_answers.push_back(std::nullopt);
    QTest::mouseClick(app.window().select_file_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().file_requests.size(), size_t{1});
    QCOMPARE(app.dialogs().file_requests[0].title, std::string("Selecione o arquivo de dados"));
    // One filter per pattern, so the CSV/TXT and Excel descriptions each appear twice; the order
    // is compared too.
    QCOMPARE(app.dialogs().file_requests[0].filters, (std::vector<FileFilter>{{"Arquivos CSV/TXT", "*.csv"},
                                                                              {"Arquivos CSV/TXT", "*.txt"},
                                                                              {"Arquivos Excel", "*.xlsx"},
                                                                              {"Arquivos Excel", "*.xls"},
                                                                              {"Todos os arquivos", "*.*"}}));
    QCOMPARE(app.window().filename, std::string());
    QCOMPARE(app.window().file_label->text(), QStringLiteral("Nenhum arquivo selecionado"));
  }

  void the_view_shows_one_line_per_column() {
    Connected c;
    c.app.pick_table("clientes");
    c.app.choose_file("clientes.csv", kCsv);
    auto& w = c.w();
    QCOMPARE(c.app.dialogs().boxes, std::vector<RecordedBox>{});
    QCOMPARE(w.file_label->text(), QStringLiteral("clientes.csv"));
    QCOMPARE(w.file_label->palette().color(QPalette::WindowText), QColor("black"));
    // Headers are kept exactly as written in the file, case included; matching happens only when
    // proposals are made.
    QCOMPARE(w.file_headers, (std::vector<std::string>{"Nome", "cidade", "Saldo", "extra"}));
    // Two data rows: the header line is not counted.
    QCOMPARE(w.file_data->size(), size_t{2});

    QLabel* title = c.app.mapping_title();
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Mapeamento: clientes.csv → clientes (SQLite)"));
    QCOMPARE(title->font(), QFont("Arial", 12, QFont::Bold));
    auto* info = w.scroll_frame->interior->findChild<QLabel*>("mapping_info");
    QVERIFY(info);
    // With the check box as the window starts, empty values are said to become NULL; the test
    // below unchecks it to get "string vazia".
    QCOMPARE(info->text(), QStringLiteral("Banco: SQLite | Valores vazios: NULL"));
    QCOMPARE(info->palette().color(QPalette::WindowText), QColor("blue"));
    QCOMPARE(info->font(), QFont("Arial", 9));

    QWidget* view = mapping_view(w);
    QVERIFY(view);
    // The headings sit in grid row 1 and the column lines start at row 2, so line k is at row k +
    // 2.
    const QStringList headings = {"Coluna no Banco", "Tipo", "← Mapear para →", "Coluna no Arquivo"};
    for (int col = 0; col < 4; ++col) {
      QCOMPARE(cell_text(view, 1, col), headings[col]);
      QCOMPARE(grid_cell(view, 1, col)->font(), QFont("Arial", 10, QFont::Bold));
    }
    const QStringList names = {"id", "nome", "Cidade", "saldo"};
    const QStringList types = {"INTEGER", "TEXT", "VARCHAR(60)", "NUMERIC(10,2)"};
    const QStringList options = {"(Ignorar)", "0: Nome", "1: cidade", "2: Saldo", "3: extra"};
    const QAbstractItemModel* shared_model = nullptr;
    for (int k = 0; k < 4; ++k) {
      QCOMPARE(cell_text(view, k + 2, 0), names[k]);
      QCOMPARE(cell_text(view, k + 2, 1), types[k]);
      QCOMPARE(grid_cell(view, k + 2, 1)->palette().color(QPalette::WindowText), QColor("blue"));
      QCOMPARE(cell_text(view, k + 2, 2), QStringLiteral("→"));
      auto* combo = qobject_cast<QComboBox*>(grid_cell(view, k + 2, 3));
      QVERIFY(combo);
      QVERIFY(!combo->isEditable());
      // Each choice box is read-only and sized for 30 characters of content.
      QCOMPARE(combo->minimumContentsLength(), 30);
      QCOMPARE(combo_items(combo), options);
      // The proposal for each column, e.g. nome meets "Nome" regardless of case and gets "0:
      // Nome", while id meets no header and gets "(Ignorar)".
      QCOMPARE(combo->currentText(), QString::fromStdString(kProposals[k].second));
      // The first line's model is kept so that every later line can be checked against it.
      if (k == 0) shared_model = combo->model();
      QCOMPARE(combo->model(), shared_model);  // one options model for every line
      // choice_combo finds a line's box by its database column name, and must return the very
      // widget in the grid.
      QCOMPARE(c.app.choice_combo(names[k].toStdString()), combo);
    }
    // clientes has four columns, so grid row 6 (a fifth line) is empty.
    QCOMPARE(grid_cell(view, 6, 0), nullptr);
    // mapping_vars holds the (column, chosen text) pairs in the table's column order, matching the
    // boxes.
    QCOMPARE(w.mapping_vars.choices(), kProposals);
    // A built view with at least one mapped column leaves the import button enabled.
    QVERIFY(w.import_button->isEnabled());
  }

  void the_empty_values_line_shows_the_option_at_build_time() {
    Connected c;
    // Unchecked before the file is chosen, so the view is built with the "string vazia" text.
    c.w().empty_as_none_check->setChecked(false);
    c.app.pick_table("clientes");
    c.app.choose_file("clientes.csv", kCsv);
    auto* info = c.w().scroll_frame->interior->findChild<QLabel*>("mapping_info");
    QVERIFY(info);
    QCOMPARE(info->text(), QStringLiteral("Banco: SQLite | Valores vazios: string vazia"));
    c.w().empty_as_none_check->setChecked(true);
    // The line is written once, when the view is built; toggling the option afterwards leaves it
    // as it was.
    QCOMPARE(info->text(), QStringLiteral("Banco: SQLite | Valores vazios: string vazia"));
  }

  // A CSV file whose one header holds ";" gets a warning line under the database line; the headers, rows
  // and everything else stay as the CSV reader gives them.
  void a_semicolon_csv_gets_a_warning_line() {
    // Only files ending in .csv, in either case, warn: "dois.csv" splits at its comma into two
    // headers ("Nome;Sobrenome" and "Cidade"), and "pv.txt" has the same bytes as "pv.csv" but
    // another extension.
    struct Case {
      std::string file, bytes;
      bool warns;
    } cases[] = {
        {"pv.csv", "Nome;Cidade\nAna;Natal\n", true},
        {"PV.CSV", "Nome;Cidade\r\nAna;\"12,5\"\r\n", true},
        {"um.csv", "Nome\nAna\n", false},
        {"dois.csv", "Nome;Sobrenome,Cidade\nAna;Lima,Natal\n", false},
        {"pv.txt", "Nome;Cidade\nAna;Natal\n", false},
    };
    for (const Case& c : cases) {
      Connected con;
      con.app.pick_table("clientes");
      con.app.choose_file(c.file, c.bytes);
      // The view is built in every case; the warning is an extra line, not a failure.
      QVERIFY2(con.app.mapping_title(), c.file.c_str());
      auto* warning = con.w().scroll_frame->interior->findChild<QLabel*>("mapping_warning");
      QCOMPARE(warning != nullptr, c.warns);
      if (!warning) continue;
      QCOMPARE(warning->text(), QString::fromUtf8(kSemicolonCsvWarning));
      const QColor ink = warning->palette().color(warning->foregroundRole());
      const double ratio = contrast(ink, painted_background(warning));
      // 4.5 is the WCAG minimum contrast ratio for normal text, measured against the background
      // actually painted under the label.
      QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio) + " for " + ink.name()));
      QCOMPARE(warning->font(), QFont("Arial", 9));
      // The third line of the title frame, under "Banco: … | Valores vazios: …".
      auto* frame = warning->parentWidget();
      auto* info = con.w().scroll_frame->interior->findChild<QLabel*>("mapping_info");
      QCOMPARE(info->parentWidget(), frame);
      QCOMPARE(frame->layout()->indexOf(warning), 2);
      QCOMPARE(frame->layout()->indexOf(info), 1);
      // The whole "Nome;Cidade" stays a single header; the reader does not switch to ";" as
      // separator.
      QCOMPARE(con.w().file_headers.size(), size_t{1});
      QCOMPARE(con.app.dialogs().boxes, std::vector<RecordedBox>{});
    }
  }

  // A CSV file that ends inside quotes is read as the dialect has it (the rest of the file is one value), and
  // the title frame warns of it, naming the line of the opening quote, under the ";" warning when both show.
  // The next file read without one shows no warning.
  void a_csv_ending_inside_quotes_gets_a_warning_line() {
    struct Case {
      std::string file, bytes;
      std::optional<uint64_t> line;
      int index;  // of the warning in the title frame
      size_t rows;
    } cases[] = {
        {"aberta.csv", "Nome,Cidade\r\nAna,Natal\r\nBia,\"Belém\r\nCaio,Recife\r\n", 3, 2, 2},
        {"pv.csv", "Nome;Cidade\n\"Ana;\n\"\"Natal\"\"\n", 2, 3, 1},
        {"fechada.csv", "Nome,Cidade\nAna,\"Belém\ndo Pará\"\n", std::nullopt, 0, 1},
        {"aberta.txt", "Nome,Cidade\nAna,\"Belém\n", std::nullopt, 0, 1},
    };
    for (const Case& c : cases) {
      Connected con;
      con.app.pick_table("clientes");
      con.app.choose_file(c.file, c.bytes);
      QVERIFY2(con.app.mapping_title(), c.file.c_str());
      QCOMPARE(con.w().file_data->size(), c.rows);
      auto* warning = con.w().scroll_frame->interior->findChild<QLabel*>("mapping_quote_warning");
      QCOMPARE(warning != nullptr, c.line.has_value());
      QCOMPARE(con.app.dialogs().boxes, std::vector<RecordedBox>{});
      if (!warning) continue;
      QCOMPARE(warning->text(), QStringLiteral("Atenção: o arquivo termina dentro de aspas abertas na linha ") +
                                    QString::number(*c.line) +
                                    QStringLiteral("; tudo o que vem depois delas foi lido como um só valor."));
      QCOMPARE(warning->palette().color(QPalette::WindowText), QColor(look::kWarningColour));
      QCOMPARE(warning->font(), QFont("Arial", 9));
      auto* info = con.w().scroll_frame->interior->findChild<QLabel*>("mapping_info");
      QCOMPARE(warning->parentWidget(), info->parentWidget());
      QCOMPARE(warning->parentWidget()->layout()->indexOf(warning), c.index);

      // A clean CSV file read after the faulty one rebuilds the title frame without the quote
      // warning.
      con.app.choose_file("outra.csv", "Nome,Cidade\nAna,Natal\n");
      QVERIFY(con.app.mapping_title());
      QVERIFY(!con.w().scroll_frame->interior->findChild<QLabel*>("mapping_quote_warning"));
    }
    // The value that swallowed the rest, as read.
    Connected con;
    con.app.pick_table("clientes");
    con.app.choose_file("aberta.csv", cases[0].bytes);
    // Row 1 is the "Bia" row; its second value keeps the CRLF and the text after it.
    QCOMPARE((*con.w().file_data)[1][1], std::optional<std::string_view>("Belém\r\nCaio,Recife"));
  }

  // The warning's long line leaves every line's cells where they are without it.
  void the_warning_moves_no_column() {
    // Builds one window per call and collects the left edge, in window coordinates, of every
    // heading and line cell (grid rows 1 to 5, columns 0 to 3).
    const auto cell_xs = [](const std::string& file, const std::string& bytes, bool warns) {
      Connected con;
      con.app.pick_table("clientes");
      con.app.choose_file(file, bytes);
      MultiDatabaseApp& w = con.w();
      // Lets pending layout requests run, so the positions measured are the final ones.
      QApplication::processEvents();
      // QCOMPARE returns from the function it sits in on failure; the immediately called void
      // lambda keeps it out of cell_xs, which returns a vector.
      [&] { QCOMPARE(w.scroll_frame->findChild<QLabel*>("mapping_warning") != nullptr, warns); }();
      std::vector<int> xs;
      QWidget* view = mapping_view(w);
      for (int row = 1; row < 6; ++row)
        for (int col = 0; col < 4; ++col) xs.push_back(grid_cell(view, row, col)->mapTo(&w, QPoint()).x());
      return xs;
    };
    // "um.csv" has one header without ";" and "pv.csv" one with ";"; both face clientes, so the
    // grids have the same four lines.
    const std::vector<int> plain = cell_xs("um.csv", "Nome\nAna\n", false);
    const std::vector<int> warned = cell_xs("pv.csv", "Nome;Cidade\nAna;Natal\n", true);
    // All twenty positions must match, so the warning's width pushes no column to the right.
    QCOMPARE(warned, plain);
  }

  // A table of 200 columns scrolled to its last line: the four headings are drawn at the top of the visible
  // part, each above its column.
  void the_headings_stay_in_view_over_200_lines() {
    AppHarness app;
    // Builds table larga with columns c0 … c199, all TEXT, a CSV header of the same names and one
    // data row holding 0 … 199.
    std::string create = "CREATE TABLE larga (", header, row;
    for (int i = 0; i < 200; ++i) {
      const std::string name = "c" + std::to_string(i);
      // The separator goes in front of every name but the first.
      create += (i ? ", " : "") + name + " TEXT";
      header += (i ? "," : "") + name;
      row += (i ? "," : "") + std::to_string(i);
    }
    sqlite_exec(app / "larga.db", create + ")");
    app.connect_to((app / "larga.db").string());
    app.pick_table("larga");
    app.choose_file("larga.csv", header + "\n" + row + "\n");
    MultiDatabaseApp& w = app.window();
    QWidget* view = mapping_view(w);
    QVERIFY(view);
    QScrollBar* bar = w.scroll_frame->verticalScrollBar();
    // Waits until the layout has given the scroll area a range to scroll through.
    QTRY_VERIFY(bar->maximum() > 0);
    QWidget* visible = w.scroll_frame->viewport();
    const QStringList headings = {"Coluna no Banco", "Tipo", "← Mapear para →", "Coluna no Arquivo"};
    // Checked at half the range and at the very end.
    for (const int value : {bar->maximum() / 2, bar->maximum()}) {
      bar->setValue(value);
      QApplication::processEvents();
      for (int col = 0; col < 4; ++col) {
        QLabel* shown = nullptr;
        // Any label with the heading's text counts if it is visible and lies wholly inside the
        // viewport; it may be the grid's own heading or a copy of it.
        for (QLabel* label : view->findChildren<QLabel*>())
          if (label->text() == headings[col] && label->isVisibleTo(&w) &&
              visible->rect().contains(QRect(label->mapTo(visible, QPoint()), label->size())))
            shown = label;
        QVERIFY2(shown, qPrintable(headings[col]));
        // Within 10 pixels of the visible top edge.
        QVERIFY(shown->mapTo(visible, QPoint()).y() < 10);
        // The visible heading's left edge lines up with the grid's heading cell in row 1, i.e.
        // with its column.
        QCOMPARE(shown->mapTo(view, QPoint()).x(), grid_cell(view, 1, col)->x());
        QCOMPARE(shown->font(), grid_cell(view, 1, col)->font());
      }
    }
    // Back at the top the row itself is in view, and its copy is gone.
    bar->setValue(0);
    QApplication::processEvents();
    int shown = 0;
    for (QLabel* label : view->findChildren<QLabel*>())
      if (label->text() == headings[3] && label->isVisibleTo(&w)) ++shown;
    QCOMPARE(shown, 1);
  }

  void a_header_only_file_after_the_table_gets_a_view() {
    Connected c;
    c.app.pick_table("clientes");
    c.app.choose_file("cabecalho.csv", kHeaderOnlyCsv);
    // Header-only gives data that is present but empty, not absent.
    QVERIFY(c.w().file_data && c.w().file_data->empty());
    QVERIFY(c.app.mapping_title());
    // Proposals depend only on the headers, so they equal those made from kCsv.
    QCOMPARE(c.w().mapping_vars.choices(), kProposals);
    QVERIFY(c.w().import_button->isEnabled());
  }

  // The reverse order: choosing the table after a file with no data rows builds no view and shows
  // no box.
  void a_header_only_file_before_the_table_gets_none() {
    Connected c;
    c.app.choose_file("cabecalho.csv", kHeaderOnlyCsv);
    c.app.pick_table("clientes");
    QCOMPARE(c.w().current_table, std::string("clientes"));
    QVERIFY(!c.app.mapping_title());
    QVERIFY(c.w().mapping_vars.empty());
    QVERIFY(!c.w().import_button->isEnabled());
    QCOMPARE(c.app.dialogs().boxes, std::vector<RecordedBox>{});
  }

  void picking_the_shown_table_again_rebuilds_with_the_proposals() {
    Connected c;
    c.app.pick_table("clientes");
    c.app.choose_file("clientes.csv", kCsv);
    // A guarded pointer: a new view may take the address of the old one once that is deleted.
    const QPointer<QWidget> before(mapping_view(c.w()));
    // A user choice that the rebuild must discard.
    pick_choice(c.app.choice_combo("nome"), "3: extra");
    QCOMPARE(c.w().mapping_vars.get("nome"), std::optional<std::string>("3: extra"));
    c.app.pick_table("clientes");
    // Either the old view was deleted, or a different widget now holds the name.
    QVERIFY(before.isNull() || mapping_view(c.w()) != before.data());
    // Picking the shown table again builds anew, so the user's "3: extra" is replaced by the
    // proposal.
    QCOMPARE(c.w().mapping_vars.choices(), kProposals);
    QCOMPARE(c.app.choice_combo("nome")->currentText(), QStringLiteral("0: Nome"));
  }

  // Through the real list: a click on the item already shown still fires the selection event.
  void clicking_the_shown_table_in_the_list_rebuilds() {
    Connected c;
    c.app.pick_table("clientes");
    c.app.choose_file("clientes.csv", kCsv);
    pick_choice(c.app.choice_combo("nome"), "3: extra");
    QComboBox* combo = c.w().table_combo;
    // The real popup list is opened, and the current item's centre is clicked.
    combo->showPopup();
    QAbstractItemView* list = combo->view();
    QTRY_VERIFY(list->isVisible());
    const QRect item = list->visualRect(list->model()->index(combo->currentIndex(), 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(c.w().current_table, std::string("clientes"));
    QCOMPARE(c.w().mapping_vars.get("nome"), std::optional<std::string>("0: Nome"));
  }

  // Picking a table while the file has no data rows builds nothing, so the clientes view stays
  // with its title and the changed choice, though current_table moves to pedidos.
  void another_table_with_a_header_only_file_keeps_the_earlier_view() {
    Connected c;
    c.app.pick_table("clientes");
    c.app.choose_file("cabecalho.csv", kHeaderOnlyCsv);
    pick_choice(c.app.choice_combo("id"), "3: extra");
    c.app.pick_table("pedidos");
    QCOMPARE(c.w().current_table, std::string("pedidos"));
    QCOMPARE(c.app.mapping_title()->text(), QStringLiteral("Mapeamento: cabecalho.csv → clientes (SQLite)"));
    QCOMPARE(c.w().mapping_vars.get("id"), std::optional<std::string>("3: extra"));
  }

  void a_failed_workbook_read_shows_two_boxes_and_empties_the_area() {
    Connected c;
    c.app.pick_table("clientes");
    c.app.choose_file("clientes.csv", kCsv);
    pick_choice(c.app.choice_combo("saldo"), "(Ignorar)");
    // Cleared so that only the boxes of the bad read are counted.
    c.app.dialogs().boxes.clear();
    // Bytes that are not a zip archive, so the workbook read fails.
    c.app.choose_file("ruim.xlsx", "isto não é um zip");
    const auto& boxes = c.app.dialogs().boxes;
    QCOMPARE(boxes.size(), size_t{2});
    QVERIFY2(boxes[0].text.starts_with("Erro ao ler Excel: "), boxes[0].text.c_str());
    QCOMPARE(boxes[1], kNoHeaders);
    QVERIFY(!mapping_view(c.w()));
    // The label already names the new file although its read failed.
    QCOMPARE(c.w().file_label->text(), QStringLiteral("ruim.xlsx"));
    // Stopped at step 2: the earlier choices and the enabled button stay.
    auto expected = kProposals;
    // Index 3 is saldo, the line set to "(Ignorar)" above.
    expected[3].second = "(Ignorar)";
    QCOMPARE(c.w().mapping_vars.choices(), expected);
    QVERIFY(c.w().import_button->isEnabled());
  }

  void a_file_whose_first_line_is_blank_has_no_headers() {
    Connected c;
    c.app.pick_table("clientes");
    // The first line is empty, so no headers are read even though data follows.
    c.app.choose_file("branco.csv", "\nAna,Belém\n");
    QCOMPARE(c.app.dialogs().boxes, std::vector<RecordedBox>{kNoHeaders});
    QVERIFY(!mapping_view(c.w()));
    QVERIFY(c.w().mapping_vars.empty());
    QVERIFY(!c.w().import_button->isEnabled());
  }

  // One row per failure: an extension no reader takes, and a .csv path that is a directory.
  void a_file_that_cannot_be_read_leaves_the_view_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("box_prefix");
    QTest::newRow("unsupported extension") << "dados.json"
                                           << "Formato de arquivo não suportado: ";
    QTest::newRow("a csv that is a folder") << "pasta.csv"
                                            << "Erro ao ler arquivo: ";
  }

  void a_file_that_cannot_be_read_leaves_the_view() {
    QFETCH(QString, name);
    QFETCH(QString, box_prefix);
    Connected c;
    c.app.pick_table("clientes");
    c.app.choose_file("clientes.csv", kCsv);
    QWidget* view = mapping_view(c.w());
    c.app.dialogs().boxes.clear();
    // For the .csv row a directory of that name is created and chosen by path, with no bytes
    // written.
    if (name.endsWith(".csv")) {
      std::filesystem::create_directory(c.app / name.toStdString());
      c.app.choose_path(c.app / name.toStdString());
    } else {
      c.app.choose_file(name.toStdString(), "{}");
    }
    const auto& boxes = c.app.dialogs().boxes;
    QCOMPARE(boxes.size(), size_t{1});
    QVERIFY2(boxes[0].text.starts_with(box_prefix.toStdString()), boxes[0].text.c_str());
    // The failed read drops the data but leaves the earlier view and title in place.
    QVERIFY(!c.w().file_data);
    QCOMPARE(mapping_view(c.w()), view);
    QCOMPARE(c.app.mapping_title()->text(), QStringLiteral("Mapeamento: clientes.csv → clientes (SQLite)"));
    QCOMPARE(c.w().file_label->text(), name);
    // No rows: picking the table again does not rebuild either.
    c.app.pick_table("clientes");
    QCOMPARE(mapping_view(c.w()), view);
  }

  void a_reconnect_rebuilds_or_empties_the_area() {
    Connected c;
    // A second database holding only pedidos, so clientes is absent after connecting to it.
    sqlite_exec(c.app / "outro.db", "CREATE TABLE pedidos (numero INTEGER);");
    c.app.pick_table("clientes");
    c.app.choose_file("clientes.csv", kCsv);
    pick_choice(c.app.choice_combo("id"), "2: Saldo");

    // The selected table is among the tables just read: rebuilt with the proposals.
    c.app.connect_to((c.app / "loja.db").string());
    QVERIFY(c.app.mapping_title());
    QCOMPARE(c.w().mapping_vars.choices(), kProposals);

    // It is not: the area is emptied and the choices stay (the rebuild stopped at step 3).
    pick_choice(c.app.choice_combo("id"), "2: Saldo");
    c.app.connect_to((c.app / "outro.db").string());
    QCOMPARE(c.app.dialogs().boxes, std::vector<RecordedBox>{});
    QVERIFY(!mapping_view(c.w()));
    QCOMPARE(c.w().mapping_vars.get("id"), std::optional<std::string>("2: Saldo"));
    // The table selection still reads clientes although the new database has no such table.
    QCOMPARE(c.w().table_var(), QStringLiteral("clientes"));
    QVERIFY(c.w().import_button->isEnabled());
  }

  void auto_map_undoes_the_users_choices() {
    Connected c;
    c.app.pick_table("clientes");
    c.app.choose_file("clientes.csv", kCsv);
    pick_choice(c.app.choice_combo("id"), "0: Nome");
    pick_choice(c.app.choice_combo("nome"), "(Ignorar)");
    pick_choice(c.app.choice_combo("Cidade"), "3: extra");
    // Ignored columns are left out and the rest give the header's index, in column order: id
    // picked "0: Nome" → 0, Cidade "3: extra" → 3, saldo kept "2: Saldo" → 2.
    QCOMPARE(c.w().get_field_mapping(), (FieldMapping{{"id", 0}, {"Cidade", 3}, {"saldo", 2}}));
    QTest::mouseClick(c.w().auto_map_button, Qt::LeftButton);
    QCOMPARE(c.w().mapping_vars.choices(), kProposals);
    QCOMPARE(c.app.choice_combo("id")->currentText(), QStringLiteral("(Ignorar)"));
    QCOMPARE(c.app.choice_combo("nome")->currentText(), QStringLiteral("0: Nome"));
    // After Auto Mapear: id is ignored again, and nome → 0, Cidade → 1, saldo → 2.
    QCOMPARE(c.w().get_field_mapping(), (FieldMapping{{"nome", 0}, {"Cidade", 1}, {"saldo", 2}}));
  }

  void the_mouse_wheel_over_a_line_does_not_change_its_choice() {
    Connected c;
    c.app.pick_table("clientes");
    c.app.choose_file("clientes.csv", kCsv);
    QComboBox* combo = c.app.choice_combo("nome");
    const QPointF at = QRectF(combo->rect()).center();
    // Position at the box's centre, no pixel delta, an angle delta of one notch down (-120), no
    // buttons or modifiers, not inverted.
    QWheelEvent wheel(at, combo->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent straight to the box, so the event reaches it even with no real pointer.
    QApplication::sendEvent(combo, &wheel);
    QCOMPARE(combo->currentText(), QStringLiteral("0: Nome"));
    QCOMPARE(c.w().mapping_vars.get("nome"), std::optional<std::string>("0: Nome"));
  }

  // The large case the view is built for: one shared model, every line bound, proposals by both rules.
  void a_thousand_columns_facing_a_thousand_headers() {
    // Header i is "Coluna_" followed by 999 − i, column i is "coluna_i": coluna_0 meets "Coluna_0"
    // at index 999, and coluna_500 meets "Coluna_500" at index 499.
    std::vector<std::string> headers;
    std::vector<Column> columns;
    for (int i = 0; i < 1000; ++i) {
      headers.push_back("Coluna_" + std::to_string(999 - i));
      columns.push_back({"coluna_" + std::to_string(i), "TEXT"});
    }
    headers[0] = "coluna_999";  // exact, ahead of the lower-case match that would otherwise be chosen
    MappingVars vars;
    // The view is built directly, without a window, from the file name, table, kind, a flag, the
    // headers and the columns; vars is filled as it builds.
    auto view = build_mapping_view({"f.csv", "t", "SQLite", true, headers, columns}, vars);
    QCOMPARE(vars.size(), size_t{1000});
    QCOMPARE(vars.get("coluna_0"), std::optional<std::string>("999: Coluna_0"));
    QCOMPARE(vars.get("coluna_999"), std::optional<std::string>("0: coluna_999"));
    QCOMPARE(vars.get("coluna_500"), std::optional<std::string>("499: Coluna_500"));
    const auto combos = view->findChildren<QComboBox*>();
    QCOMPARE(combos.size(), 1000);
    // "(Ignorar)" plus the 1000 headers.
    QCOMPARE(combos.front()->count(), 1001);
    for (const QComboBox* combo : combos) QCOMPARE(combo->model(), combos.front()->model());
  }

  void auto_map_without_a_table_or_headers_does_nothing() {
    Connected c;
    // A file is chosen but no table is picked, so Auto Mapear has nothing to map.
    c.app.choose_file("clientes.csv", kCsv);
    QTest::mouseClick(c.w().auto_map_button, Qt::LeftButton);  // no table yet
    QVERIFY(c.w().mapping_vars.empty());
    QCOMPARE(c.app.dialogs().boxes, std::vector<RecordedBox>{});
  }

  void the_field_mapping_reads_indices_of_awkward_headers() {
    Connected c;
    c.app.pick_table("clientes");
    // The second header is empty and the third holds a colon, so their options read "1: " and "2:
    // x:y".
    c.app.choose_file("estranho.csv", "a,,x:y,Nome\n1,2,3,4\n");
    pick_choice(c.app.choice_combo("id"), "1: ");
    pick_choice(c.app.choice_combo("Cidade"), "2: x:y");
    // The index comes from the number ahead of the first colon, so "2: x:y" still gives 2 and the
    // empty header gives 1; nome meets "Nome" at index 3 by its proposal.
    QCOMPARE(c.w().get_field_mapping(), (FieldMapping{{"id", 1}, {"nome", 3}, {"Cidade", 2}}));
  }
};

// Returns a new instance of the test class, owned by the caller.
std::unique_ptr<QObject> make_mapping_view_test() { return std::make_unique<MappingViewTest>(); }

#include "MappingViewTest.moc"
