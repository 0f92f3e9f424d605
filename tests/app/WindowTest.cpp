// The window as built: title, icon, geometry, every text, font and colour of the layout, and its order.
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QTextEdit>
#include <QTimer>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "AppHarness.h"
#include "fixtures.h"
#include "app_tests.h"
#include "app/QtMessages.h"

namespace {

// Captures std::cout for its lifetime.
class CoutCapture {
 public:
  // old_ is set from out_, which works only because out_ is declared first and so is built first.
  // The destructor puts the saved buffer back, so output goes to the console again once the
  // capture leaves scope.
  CoutCapture() : old_(std::cout.rdbuf(out_.rdbuf())) {}
  ~CoutCapture() { std::cout.rdbuf(old_); }
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::streambuf* old_;
};

// Returns the first descendant label whose text matches exactly, or null when none does. With two
// equal texts, findChildren's order decides which one is returned.
QLabel* label_with_text(QWidget* root, const QString& text) {
  for (QLabel* label : root->findChildren<QLabel*>())
    if (label->text() == text) return label;
  return nullptr;
}

// Same search as label_with_text, but for push buttons.
QPushButton* button_with_text(QWidget* root, const QString& text) {
  for (QPushButton* button : root->findChildren<QPushButton*>())
    if (button->text() == text) return button;
  return nullptr;
}

// The status, info and file labels show their colour through the WindowText role, so the colour is
// read from that role.
QColor text_colour(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

// QCOMPARE fails by returning from this helper, not from the calling test. The caller goes on
// after the failure has been recorded.
void check_font(const QWidget* w, int points, bool bold) {
  QCOMPARE(w->font().family(), QStringLiteral("Arial"));
  QCOMPARE(w->font().pointSize(), points);
  QCOMPARE(w->font().bold(), bold);
}

// The widget's top edge in window coordinates. This lets widgets that sit in different nested
// layouts be compared.
int top_in_window(QWidget* w, QWidget* window) { return w->mapTo(window, QPoint(0, 0)).y(); }

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The window takes the primary screen's size minus 100 in each direction and sits at the origin.
  // For example, a 1920 x 1080 screen gives 1820 x 980.
  void title_and_geometry() {
    AppHarness app;
    auto& w = app.window();
    QCOMPARE(w.windowTitle(), QStringLiteral("Migração Multi-Banco - https://migracao-multibanco.example"));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(w.size(), QSize(screen.width() - 100, screen.height() - 100));
    QCOMPARE(w.pos(), QPoint(0, 0));
  }

  void icon_data() {
    QTest::addColumn<QString>("icon");  // "none", "garbage" or "good"
    QTest::addColumn<bool>("loads");
    QTest::newRow("missing") << "none" << false;
    QTest::newRow("not an image") << "garbage" << false;
    QTest::newRow("the project's icon") << "good" << true;
  }

  // The icon file is placed in a temporary directory that is made the working directory. So each
  // row decides what the window finds under icone.png.
  void icon() {
    QFETCH(QString, icon);
    QFETCH(bool, loads);
    TempDir dir;
    ScopedWorkingDir cwd(dir.path());
    if (icon == "garbage") write_file(dir / "icone.png", "isto não é um PNG");
    if (icon == "good") std::filesystem::copy_file(std::string(MMB_SOURCE_DIR) + "/app/icone.png", dir / "icone.png");
    // Clears the application-wide icon so that a row cannot pass on an icon set by an earlier row.
    // The success branch checks that this icon is set again.
    QApplication::setWindowIcon(QIcon());
    std::string printed;
    {
      CoutCapture capture;
      MultiDatabaseApp window(std::make_unique<ScriptedDialogs>());
      window.show();
      QVERIFY(window.isVisible());
      QCOMPARE(window.windowIcon().isNull(), !loads);
      printed = capture.text();
    }
    if (loads) {
      QCOMPARE(printed, std::string());
      QVERIFY(!QApplication::windowIcon().isNull());
    } else {
      // On failure exactly one line is printed: the fixed prefix, a reason, then a newline.
      const std::string prefix = "Não foi possível carregar o ícone: ";
      QVERIFY2(printed.starts_with(prefix), printed.c_str());
      QVERIFY2(printed.size() > prefix.size() + 1, printed.c_str());  // the reason is there
      QCOMPARE(printed.back(), '\n');
      QCOMPARE(std::count(printed.begin(), printed.end(), '\n'), 1);
    }
  }

  void heading_info_and_connection_row() {
    AppHarness app;
    auto& w = app.window();
    QLabel* heading = label_with_text(&w, QStringLiteral("Migração Multi-Banco - Detecção Automática"));
    QVERIFY(heading);
    check_font(heading, 14, true);

    QLabel* info = w.findChild<QLabel*>(QStringLiteral("info_label"));
    QVERIFY(info);
    QCOMPARE(info->text(), QStringLiteral("• Suporte a SQLite, PostgreSQL, MySQL, SQL Server\n"
                                          "• Detecção automática do tipo de banco\n"
                                          "• Dados tratados como texto puro  •  Vazios salvos como NULL"));
    QCOMPARE(text_colour(info), QColor("green"));
    // Alignment is a set of flags, so the test checks for the horizontal-centre bit rather than
    // for equality.
    QVERIFY(info->alignment() & Qt::AlignHCenter);
    check_font(info, 9, false);

    QLabel* connection = label_with_text(&w, QStringLiteral("Conexão do Banco:"));
    QVERIFY(connection);
    check_font(connection, 10, true);
    QCOMPARE(w.connection_entry->text(), QStringLiteral("dados/sql.db"));
    QCOMPARE(w.connection_var(), QStringLiteral("dados/sql.db"));
    QVERIFY(button_with_text(&w, QStringLiteral("Procurar Arquivo")));
    QCOMPARE(w.connect_button->text(), QStringLiteral("Conectar"));
    // The button's colours are checked through its palette roles Button and ButtonText.
    QCOMPARE(w.connect_button->palette().color(QPalette::Button), QColor("#2196F3"));
    QCOMPARE(w.connect_button->palette().color(QPalette::ButtonText), QColor("white"));
    // Side by side from the left: entry, browse, connect.
    QVERIFY(w.connection_entry->x() < w.browse_button->x());
    QVERIFY(w.browse_button->x() < w.connect_button->x());
    QCOMPARE(w.db_info_label->text(), QStringLiteral("Não conectado"));
    QCOMPARE(text_colour(w.db_info_label), QColor("red"));
  }

  void selection_row_and_import_button() {
    AppHarness app;
    auto& w = app.window();
    for (const char* text : {"Tabela do Banco:", "Arquivo de Dados:", "Auto Mapeamento:", "Campos vazios:"}) {
      QLabel* label = label_with_text(&w, QString::fromUtf8(text));
      QVERIFY2(label, text);
      check_font(label, 10, true);
    }
    QVERIFY(!w.table_combo->isEditable());
    QCOMPARE(w.table_combo->count(), 0);
    QCOMPARE(w.table_var(), QString());
    QCOMPARE(w.select_file_button->text(), QStringLiteral("Selecionar Arquivo"));
    QCOMPARE(w.file_label->text(), QStringLiteral("Nenhum arquivo selecionado"));
    QCOMPARE(text_colour(w.file_label), QColor("gray"));
    // One line of a fixed width, so the groups to its right never move.
    QVERIFY(!w.file_label->wordWrap());
    QCOMPARE(w.file_label->minimumWidth(), 300);
    QCOMPARE(w.file_label->maximumWidth(), 300);
    QCOMPARE(w.auto_map_button->text(), QStringLiteral("Auto Mapear"));
    QCOMPARE(w.empty_as_none_check->text(), QStringLiteral("Salvar como NULL"));
    QVERIFY(w.empty_as_none_check->isChecked());
    QVERIFY(w.empty_as_none_var());
    // The four group headings on one line, whatever the height of the control under each.
    for (const char* text : {"Arquivo de Dados:", "Auto Mapeamento:", "Campos vazios:"})
      QCOMPARE(top_in_window(label_with_text(&w, QString::fromUtf8(text)), &w),
               top_in_window(label_with_text(&w, QStringLiteral("Tabela do Banco:")), &w));
    // The five groups from the left.
    const QWidget* order[] = {w.table_combo, w.select_file_button, w.file_label, w.auto_map_button,
                              w.empty_as_none_check};
    // Each group's left edge, mapped to window coordinates because the groups sit in separate
    // sub-layouts, must lie strictly right of the one before it.
    for (int i = 1; i < 5; ++i) QVERIFY(order[i - 1]->mapTo(&w, QPoint()).x() < order[i]->mapTo(&w, QPoint()).x());

    QCOMPARE(w.import_button->text(), QStringLiteral("Importar Dados"));
    QVERIFY(!w.import_button->isEnabled());
    check_font(w.import_button, 10, true);
    QCOMPARE(w.import_button->palette().color(QPalette::Button), QColor("#4CAF50"));
    QCOMPARE(w.import_button->palette().color(QPalette::Active, QPalette::ButtonText), QColor("white"));
  }

  // Every button of the window shows its whole text, as built and in the middle of its work, at the size the
  // window takes on a 1366 x 768 screen, the smallest common laptop's. (Below about 1,000 pixels of width the
  // row of the table and file groups squeezes "Salvar como NULL".)
  void no_button_cuts_its_text() {
    AppHarness app;
    QWidget& window = app.window();
    // This follows the window's own rule of screen size minus 100, applied to a 1366 x 768 screen.
    window.resize(1366 - 100, 768 - 100);
    // Widths are only final once the window is shown and laid out, so the check waits until the
    // window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The check looks at the buttons shown: the window's own must be among them.
    QVERIFY(app.window().import_button->isVisible());
    QVERIFY2(cut_buttons(&window).isEmpty(), qPrintable(cut_buttons(&window).join(QStringLiteral("; "))));
    // Connects and maps a sample, so buttons that appear only in the mapping view are checked as
    // well.
    map_sample_sqlite(app);
    QVERIFY2(cut_buttons(&window).isEmpty(), qPrintable(cut_buttons(&window).join(QStringLiteral("; "))));
  }

  void the_stack_from_top_to_bottom() {
    AppHarness app;
    auto& w = app.window();
    QLabel* heading = label_with_text(&w, QStringLiteral("Migração Multi-Banco - Detecção Automática"));
    QWidget* stack[] = {heading,
                        w.findChild<QLabel*>(QStringLiteral("info_label")),
                        w.connection_entry,
                        w.db_info_label,
                        w.table_combo,
                        w.scroll_frame,
                        w.import_button};
    // Compares each widget with the one above it. On failure the message gives the index of the
    // lower widget of the pair.
    for (int i = 1; i < 7; ++i)
      QVERIFY2(top_in_window(stack[i - 1], &w) < top_in_window(stack[i], &w), qPrintable(QString::number(i)));
    // The scrolled area takes the remaining height.
    QVERIFY(w.scroll_frame->height() > w.height() / 3);
  }

  void the_scrolled_area_scrolls_only_vertically() {
    AppHarness app;
    VerticalScrolledFrame* frame = app.window().scroll_frame;
    QCOMPARE(frame->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(frame->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(frame->widget(), frame->interior);
    // A tall interior scrolls; its width follows the visible area.
    auto* tall = new QWidget;
    tall->setMinimumHeight(5000);
    frame->interior_layout()->insertWidget(0, tall);
    // Lets the pending layout and resize events run before the scroll bar range and widths are
    // read.
    QTest::qWait(0);
    QApplication::processEvents();
    QVERIFY(frame->verticalScrollBar()->maximum() > 0);
    QCOMPARE(frame->interior->width(), frame->viewport()->width());
    QCOMPARE(frame->verticalScrollBar()->value(), 0);
  }
  // Names and texts that look like markup, from every source a label draws: the catalog (table, column and
  // type names), the file (its name and header) and the window's own texts.
  void every_label_shows_its_text_as_written_data() {
    QTest::addColumn<QString>("shown");
    QTest::newRow("column name") << "<b>Nome</b>";
    QTest::newRow("type name") << "<i>VARCHAR</i>";
    // The mapping view's title combines the file name, the table name and the database kind. Each
    // part here holds its own markup-like text.
    QTest::newRow("title with file name and table") << "Mapeamento: a&lt;b.csv → <u>t</u> (SQLite)";
    QTest::newRow("file name") << "a&lt;b.csv";
    QTest::newRow("window's own text") << "Conexão do Banco:";
  }

  void every_label_shows_its_text_as_written() {
    QFETCH(QString, shown);
    AppHarness app;
    // Quoted identifiers let the table, column and type names hold angle brackets exactly as
    // written.
    sqlite_exec(app / "marcado.db", "CREATE TABLE \"<u>t</u>\" (\"<b>Nome</b>\" \"<i>VARCHAR</i>\");");
    app.connect_to((app / "marcado.db").string());
    app.pick_table("<u>t</u>");
    app.choose_file("a&lt;b.csv", "<b>Nome</b>\nAna\n");
    QVERIFY(app.mapping_title());
    QLabel* label = label_with_text(&app.window(), shown);
    QVERIFY2(label, qPrintable(shown));
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // Every label of the window must be plain text, not only the one found above.
    for (QLabel* any : app.window().findChildren<QLabel*>()) QCOMPARE(any->textFormat(), Qt::PlainText);
  }

  // As written, but for a direction control or a zero-width character, which would reorder or hide the words
  // around it: those show their code points.
  void boxes_show_their_text_as_written_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("error box, markup") << true << "Erro ao ler arquivo: <b>Nome</b>"
                                       << "Erro ao ler arquivo: <b>Nome</b>";
    QTest::newRow("information box, entity") << false << "Importação concluída para SQLite!\na&lt;b"
                                             << "Importação concluída para SQLite!\na&lt;b";
    QTest::newRow("error box, direction controls")
        << true << QString::fromUtf8("Erro: a tabela clientes\u202Etxt.exe e \u2066x\u2069\u200B")
        << "Erro: a tabela clientes<U+202E>txt.exe e <U+2066>x<U+2069><U+200B>";
    QTest::newRow("information box, lines kept")
        << false << QString::fromUtf8("Linha 2:\nre\u202Elt") << "Linha 2:\nre<U+202E>lt";
  }

  void boxes_show_their_text_as_written() {
    QFETCH(bool, error);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QWidget parent;
    QtMessages messages(&parent);
    QString seen_text;
    // Starts as AutoText so that, if no box is ever seen, the PlainText comparison fails.
    Qt::TextFormat seen_format = Qt::AutoText;
    // The zero-delay timer runs once the event loop turns, which is while the call below waits in
    // the box's modal loop. The lambda records the box's text and format, then accepts the box so
    // that the call returns. If the active modal widget is not a message box, nothing is recorded.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      seen_text = box->text();
      seen_format = box->textFormat();
      box->accept();
    });
    if (error)
      messages.show_error(text.toStdString());
    else
      messages.show_info("Resultado da Importação", text.toStdString(), {});
    QCOMPARE(seen_text, shown);
    QCOMPARE(seen_format, Qt::PlainText);
  }

  // The summary's details area, opened, shows 20 lines of a long list at once (Qt's own shows about 7).
  void the_details_area_shows_twenty_lines() {
    QWidget parent;
    QtMessages messages(&parent);
    std::string details;
    // A hundred lines, far more than the area can show at once.
    for (int i = 1; i <= 100; ++i) details += "Linha " + std::to_string(i) + ": valor inválido\n";
    int lines_seen = 0;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      // Clicks each action-role button to open the details area before it is measured.
      for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::ActionRole) button->click();
      QApplication::processEvents();
      if (auto* area = box->findChild<QTextEdit*>(); area && area->isVisible())
        lines_seen = area->viewport()->height() / area->fontMetrics().lineSpacing();
      box->accept();
    });
    messages.show_info("Resultado da Importação", "100 linhas com erro", details);
    QVERIFY2(lines_seen >= 20, std::to_string(lines_seen).c_str());
  }
};

// Factory listed in app_tests.h, through which main builds this class.
std::unique_ptr<QObject> make_window_test() { return std::make_unique<WindowTest>(); }

#include "WindowTest.moc"
#include "tests/support/TempDir.h"
