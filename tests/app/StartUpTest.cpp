// Start-up: the folder "dados" before any window, and the failure exit when it cannot be made.
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "app_tests.h"
#include "app/start_up.h"
#include "tests/support/test_env.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

class StartUpTest : public QObject {
  Q_OBJECT

 private slots:
  void creates_the_folder_when_nothing_has_the_name() {
    TempDir dir;
    std::ostringstream err;
    QVERIFY(ensure_data_folder(dir / "dados", err));
    QVERIFY(fs::is_directory(dir / "dados"));
    QCOMPARE(err.str(), std::string());
  }

  void keeps_an_existing_folder_and_its_files() {
    TempDir dir;
    fs::create_directory(dir / "dados");
    write_file(dir / "dados" / "sql.db", "conteúdo");
    std::ostringstream err;
    QVERIFY(ensure_data_folder(dir / "dados", err));
    std::ifstream in(dir / "dados" / "sql.db");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    QCOMPARE(content, std::string("conteúdo"));
    QCOMPARE(err.str(), std::string());
  }

  void leaves_a_plain_file_of_that_name_alone() {
    TempDir dir;
    write_file(dir / "dados", "não é pasta");
    std::ostringstream err;
    QVERIFY(ensure_data_folder(dir / "dados", err));
    QVERIFY(fs::is_regular_file(dir / "dados"));
    std::ifstream in(dir / "dados");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    QCOMPARE(content, std::string("não é pasta"));
    QCOMPARE(err.str(), std::string());
  }

  void reports_a_folder_that_cannot_be_made() {
    TempDir dir;
    std::ostringstream err;
    QVERIFY(!ensure_data_folder(dir / "falta" / "dados", err));
    QVERIFY(!fs::exists(dir / "falta"));
    const std::string line = err.str();
    QVERIFY2(line.starts_with("Não foi possível criar a pasta \""), line.c_str());
    QCOMPARE(std::count(line.begin(), line.end(), '\n'), 1);
    QCOMPARE(line.back(), '\n');
  }

  // The program itself, started where nothing can be created (/proc refuses new entries even for root):
  // one line on standard error, a failure status, and no window (which would have printed the icon line,
  // as /proc holds no icone.png).
  void the_program_ends_with_failure_before_any_window() {
    QProcess program;
    program.setWorkingDirectory(QStringLiteral("/proc"));
    program.start(QStringLiteral(MMB_APP_BINARY), {});
    QVERIFY(program.waitForStarted(30000));
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY(program.exitCode() != 0);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(err.startsWith(QStringLiteral("Não foi possível criar a pasta \"dados\": ")), qPrintable(err));
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
  }
};

std::unique_ptr<QObject> make_start_up_test() { return std::make_unique<StartUpTest>(); }

#include "StartUpTest.moc"
