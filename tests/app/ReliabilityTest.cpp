// The window under faults and hostile input: a connection cut as the import's COMMIT is sent, its answer held
// until the user stops waiting, a password
// that a client repeats, and a data file whose path holds spaces, accents and quotes.
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <optional>

#include <optional>

#include "AppHarness.h"
#include "fixtures.h"
#include "app_tests.h"
#include "tests/db/server_fixtures.h"
#include "tests/db/PgSchema.h"
#include "tests/support/CuttingProxy.h"

namespace {

const RecordedBox kNoTables{"Erro", "Não foi possível conectar ou não há tabelas no banco"};
const std::string kSummaryTitle = "Resultado da Importação";

}  // namespace

class ReliabilityTest : public QObject {
  Q_OBJECT

 private slots:
  // The relay between the window and the server cuts the connection when COMMIT goes by: the window shows
  // the import's box, the table keeps nothing, and the next press of "Importar Dados" imports the rows.
  void a_connection_cut_at_the_commit_shows_a_box_and_the_next_import_works() {
    // A missing server fails this function alone; an exception would end every test class.
    std::optional<PgSchema> scratch;
    QVERIFY_THROWS_NO_EXCEPTION(scratch.emplace());
    PgSchema& schema = *scratch;
    schema.execute("CREATE TABLE clientes (nome TEXT, cidade TEXT)");
    ServerAddress relayed = postgres_server();
    CuttingProxy proxy(relayed.host, relayed.port, "COMMIT");
    relayed.port = proxy.port();
    // In clear: the relay finds the COMMIT in the bytes it passes.
    const std::string text =
        "postgresql://" + relayed.url_tail() + "?sslmode=disable&options=-c%20search_path%3D" + schema.name();

    AppHarness app;
    app.connect_to(text);
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{});
    app.pick_table("clientes");
    app.choose_file("clientes.csv", "Nome,Cidade\nAna,Belém\nJoão,Natal\n");
    QTest::mouseClick(app.window().import_button, Qt::LeftButton);
    QVERIFY(proxy.cut());
    QCOMPARE(app.dialogs().boxes.size(), size_t{1});
    QCOMPARE(app.dialogs().boxes[0].title, std::string("Erro"));
    QVERIFY2(app.dialogs().boxes[0].text.starts_with("Erro ao importar dados: "), app.dialogs().boxes[0].text.c_str());
    const auto count = [&] {
      return postgres_admin()->query("SELECT COUNT(*) FROM " + schema.name() + ".clientes").at(0).at(0).value_or("");
    };
    QCOMPARE(count(), std::string("0"));

    QTest::mouseClick(app.window().import_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes.size(), size_t{2});
    QCOMPARE(app.dialogs().boxes[1],
             (RecordedBox{kSummaryTitle, "Importação concluída para PostgreSQL!\n\nLinhas importadas com sucesso: 2"}));
    QCOMPARE(count(), std::string("2"));
  }

  // The relay passes the COMMIT to the server and holds its answer. The progress window's Cancel stays
  // disabled for the window's patience, then reads "Parar de esperar"; a press closes the connection, the
  // server is asked on a new one, and the box is the summary of the rows the table holds.
  void a_held_commit_answer_gives_way_to_stop_waiting_and_the_box_tells_the_truth() {
    constexpr auto kPatience = std::chrono::milliseconds(1500);
    PgSchema schema;
    schema.execute("CREATE TABLE clientes (nome TEXT, cidade TEXT)");
    ServerAddress relayed = postgres_server();
    CuttingProxy proxy(relayed.host, relayed.port, "COMMIT", CuttingProxy::Cut::kHoldAnswer);
    relayed.port = proxy.port();
    // In clear: the relay finds the COMMIT in the bytes it passes.
    const std::string text =
        "postgresql://" + relayed.url_tail() + "?sslmode=disable&options=-c%20search_path%3D" + schema.name();

    AppHarness app;
    app.window().set_hold_patience(kPatience);
    app.connect_to(text);
    app.pick_table("clientes");
    app.choose_file("clientes.csv", "Nome,Cidade\nAna,Belém\nJoão,Natal\n");
    bool disabled_while_held = false;
    std::optional<std::chrono::steady_clock::time_point> held_since, pressed;
    QString label;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (!proxy.answer_kept_back() || pressed) return;
      if (!held_since) held_since = std::chrono::steady_clock::now();
      auto* dialog = app.window().findChild<QProgressDialog*>();
      auto* button = dialog ? dialog->findChild<QPushButton*>() : nullptr;
      if (!button || !dialog->isVisible()) return;
      if (!button->isEnabled()) disabled_while_held = true;
      if (button->isEnabled() && button->text() == QStringLiteral("Parar de esperar")) {
        label = dialog->labelText();
        pressed = std::chrono::steady_clock::now();
        QTest::mouseClick(button, Qt::LeftButton);
      }
    });
    poll.start();
    QTest::mouseClick(app.window().import_button, Qt::LeftButton);
    poll.stop();
    QVERIFY(proxy.answer_kept_back());
    QVERIFY2(pressed, "\"Parar de esperar\" never came");
    QVERIFY(disabled_while_held);
    // The hold began just before the answer was kept back.
    QVERIFY(*pressed - *held_since >= kPatience - std::chrono::milliseconds(200));
    QVERIFY2(label.startsWith(QStringLiteral("Gravando as linhas no banco\nEsperando a resposta do banco há ")),
             qPrintable(label));
    QCOMPARE(app.dialogs().boxes,
             (std::vector<RecordedBox>{
                 {kSummaryTitle, "Importação concluída para PostgreSQL!\n\nLinhas importadas com sucesso: 2"}}));
    QCOMPARE(postgres_admin()->query("SELECT COUNT(*) FROM " + schema.name() + ".clientes").at(0).at(0),
             std::optional<std::string>("2"));
  }

  // An unencoded '?' in the password makes the URL parser quote a piece of it; the reader's box shows the
  // mask in its place, and the window's own box follows.
  void a_password_the_client_repeats_is_masked() {
    AppHarness app;
    app.connect_to("postgresql://mmb:abc?defgh@127.0.0.1/db");
    QCOMPARE(app.dialogs().boxes,
             (std::vector<RecordedBox>{{"Erro",
                                        "Erro ao acessar o banco de dados: URL de banco de dados inválida: a "
                                        "opção \"****@127.0.0.1/db\" não tem a forma nome=valor"},
                                       kNoTables}));
  }

  void a_file_path_with_spaces_accents_and_quotes_opens() {
    AppHarness app;
    sqlite_exec(app / "loja.db", "CREATE TABLE clientes (nome TEXT, cidade TEXT);");
    app.connect_to((app / "loja.db").string());
    app.pick_table("clientes");
    const auto folder = app / "pasta com espaço \"duplas\" 'simples' ç";
    std::filesystem::create_directory(folder);
    const auto file = folder / "São João d'Arc \"x\".csv";
    write_file(file, "Nome,Cidade\nAna,Belém\n");
    app.choose_path(file);
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{});
    QCOMPARE(app.window().file_label->text(), QStringLiteral("São João d'Arc \"x\".csv"));
    QCOMPARE(app.window().file_headers, (std::vector<std::string>{"Nome", "Cidade"}));
    QTest::mouseClick(app.window().import_button, Qt::LeftButton);
    QCOMPARE(app.dialogs().boxes,
             (std::vector<RecordedBox>{
                 {kSummaryTitle, "Importação concluída para SQLite!\n\nLinhas importadas com sucesso: 1"}}));
    QCOMPARE(sqlite_rows(app / "loja.db", "SELECT nome, cidade FROM clientes"),
             (std::vector<std::vector<std::string>>{{"Ana", "Belém"}}));
  }
};

std::unique_ptr<QObject> make_reliability_test() { return std::make_unique<ReliabilityTest>(); }

#include "ReliabilityTest.moc"
