// The status line says how the connection is protected: its tooltip and accessible description name the
// protocol and cipher of an encrypted connection, or say it is in clear; its text stays as it was.
#include <QLabel>
#include <QTest>

#include "AppHarness.h"
#include "app_tests.h"
#include "fixtures.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/db/PgSchema.h"

// Checks the tooltip and accessible description that the window gives the status label after a
// connect, against real PostgreSQL and MariaDB servers and a local SQLite file.
class TlsStatusTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives the server fixture to use, the options added to the end of its connection text,
  // and the text that both the tooltip and the accessible description must hold.
  void the_status_line_names_the_encryption_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("shown");
    // The servers' TLS library (OpenSSL) agrees on TLS 1.3 with this cipher with both clients.
    const QString encrypted = QStringLiteral("Conexão criptografada: TLSv1.3, TLS_AES_256_GCM_SHA384");
    const QString clear = QStringLiteral("Conexão sem criptografia");
    // An empty options row leaves the client's default mode, which these servers answer with TLS
    // 1.3, so the encrypted text is expected.
    QTest::newRow("PostgreSQL, default") << "pg"
                                         << "" << encrypted;
    QTest::newRow("PostgreSQL, sslmode=disable") << "pg"
                                                 << "&sslmode=disable" << clear;
    QTest::newRow("MariaDB, default") << "my"
                                      << "" << encrypted;
    QTest::newRow("MariaDB, ssl-mode=DISABLED") << "my"
                                                << "?ssl-mode=DISABLED" << clear;
  }
  void the_status_line_names_the_encryption() {
    QFETCH(QString, kind);
    QFETCH(QString, options);
    QFETCH(QString, shown);
    AppHarness app;
    std::string text;
    // Only one of the two fixtures is made per row; each is held in a pointer declared before the
    // connect, so its server table outlives every check below.
    std::unique_ptr<PgSchema> schema;
    std::unique_ptr<MariaDbDatabase> database;
    if (kind == "pg") {
      schema = std::make_unique<PgSchema>();
      schema->execute("CREATE TABLE clientes (nome text)");
      text = "postgresql://" + schema->tail() + options.toStdString();
    } else {
      database = std::make_unique<MariaDbDatabase>();
      database->execute("CREATE TABLE clientes (nome text)");
      text = "mysql://" + database->tail() + options.toStdString();
    }
    app.connect_to(text);
    // No recorded box means the connect raised no error dialog.
    QCOMPARE(app.dialogs().boxes, std::vector<RecordedBox>{});
    const QLabel* status = app.window().db_info_label;
    // Only the start and end of the text are compared: the TLS details must go to the tooltip,
    // leaving the visible text in its usual form with the one table made above.
    QVERIFY2(status->text().startsWith(QStringLiteral("Conectado: ")), qPrintable(status->text()));
    QVERIFY2(status->text().endsWith(QStringLiteral(" | 1 tabelas encontradas")), qPrintable(status->text()));
    QCOMPARE(status->toolTip(), shown);
    QCOMPARE(status->accessibleDescription(), shown);
  }

  // A SQLite file has no network side, so the tooltip says so instead of naming a protocol.
  void a_local_file_is_no_network_connection() {
    AppHarness app;
    sqlite_exec(app / "loja.db", "CREATE TABLE clientes (nome TEXT);");
    app.connect_to((app / "loja.db").string());
    const QLabel* status = app.window().db_info_label;
    QCOMPARE(status->text(), QStringLiteral("Conectado: SQLite | 1 tabelas encontradas"));
    QCOMPARE(status->toolTip(), QStringLiteral("Arquivo local, sem conexão de rede"));
    QCOMPARE(status->accessibleDescription(), status->toolTip());
  }
};

std::unique_ptr<QObject> make_tls_status_test() { return std::make_unique<TlsStatusTest>(); }

#include "TlsStatusTest.moc"
