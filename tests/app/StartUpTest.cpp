// Start-up: the folder "dados" before any window, the failure exit when it cannot be made, and the start
// from the menu, which lays out the user's folder with the icon and the README's example.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "ScriptedDialogs.h"
#include "app_tests.h"
#include "app/MultiDatabaseApp.h"
#include "app/start_up.h"
#include "fixtures.h"
#include "tests/support/ScopedWorkingDir.h"
#include "tests/support/test_env.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

const char* const kUserFolder = "Migração Multi-Banco";
const std::vector<std::string> kExampleFiles = {"clientes.csv", "clientes.xlsx", "exemplo.db"};
// What a folder holds: path -> bytes, "/" for a folder.
using Files = std::map<std::string, std::string>;
using Names = std::vector<std::string>;

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Every entry under `folder`, one line each in path order: "dir/" for a folder, else the path, its size and
// modification time; so two listings are equal only when nothing was added, removed, rewritten or touched.
std::string listing(const fs::path& folder) {
  std::map<std::string, std::string> lines;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string name = fs::relative(entry.path(), folder).string();
    if (entry.is_directory()) {
      lines[name] = name + "/";
    } else {
      const auto stamp = fs::last_write_time(entry.path()).time_since_epoch().count();
      lines[name] = name + " " + std::to_string(entry.file_size()) + " " + std::to_string(stamp);
    }
  }
  std::string out;
  for (const auto& [name, line] : lines) out += line + "\n";
  return out;
}

// The names under `folder` in path order, folders ending in "/".
std::vector<std::string> names_under(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string() + (entry.is_directory() ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

bool runs_the_program(qint64 pid) {
  std::error_code ec;
  const fs::path exe = fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "exe", ec);
  return !ec && exe == fs::canonical(MMB_APP_BINARY);
}

// Starts this build's menu launcher with HOME at `home` and the offscreen platform, waits until it has handed
// over to the program (the same process: /proc/PID/exe becomes the program) and the program has its "dados",
// then ends the program.
void start_from_the_menu(const fs::path& home) {
  QProcess launcher;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  launcher.setProcessEnvironment(env);
  launcher.start(QStringLiteral(MMB_MENU_LAUNCHER), {});
  QVERIFY(launcher.waitForStarted(30000));
  QElapsedTimer waited;
  waited.start();
  while (!(runs_the_program(launcher.processId()) && fs::is_directory(home / kUserFolder / "dados"))) {
    QVERIFY2(launcher.state() == QProcess::Running, launcher.readAllStandardError().constData());
    QVERIFY2(waited.elapsed() < 60000, "the launcher did not start the program within 60 s");
    QTest::qWait(20);
  }
  launcher.kill();
  QVERIFY(launcher.waitForFinished(30000));
}

}  // namespace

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

  // The user's folder before the first start from the menu, and the names in it after.
  void the_menu_start_adds_the_example_and_a_second_changes_nothing_data() {
    QTest::addColumn<Files>("before");
    QTest::addColumn<Names>("after");
    const Names fresh = {
        "dados/", "exemplos/", "exemplos/clientes.csv", "exemplos/clientes.xlsx", "exemplos/exemplo.db", "icone.png"};
    QTest::newRow("no folder yet") << Files{} << fresh;
    // A folder from a version without the example: its icon and database stay as they are.
    QTest::newRow("folder without the example")
        << Files{{"icone.png", "meu ícone"}, {"dados/", "/"}, {"dados/sql.db", "meu banco"}}
        << Names{"dados/",
                 "dados/sql.db",
                 "exemplos/",
                 "exemplos/clientes.csv",
                 "exemplos/clientes.xlsx",
                 "exemplos/exemplo.db",
                 "icone.png"};
    QTest::newRow("the user's own exemplos folder")
        << Files{{"exemplos/", "/"}, {"exemplos/clientes.csv", "nome\nmeu\n"}}
        << Names{"dados/", "exemplos/", "exemplos/clientes.csv", "icone.png"};
    QTest::newRow("a file named exemplos")
        << Files{{"exemplos", "minhas notas"}} << Names{"dados/", "exemplos", "icone.png"};
  }

  void the_menu_start_adds_the_example_and_a_second_changes_nothing() {
    QFETCH(Files, before);
    QFETCH(Names, after);
    TempDir home;
    const fs::path folder = home / kUserFolder;
    if (!before.empty()) fs::create_directory(folder);
    for (const auto& [name, bytes] : before) {
      if (bytes == "/")
        fs::create_directories(folder / name);
      else
        write_file(folder / name, bytes);
    }
    start_from_the_menu(home.path());
    if (QTest::currentTestFailed()) return;
    QCOMPARE(names_under(folder), after);
    for (const auto& [name, bytes] : before)
      if (bytes != "/") QCOMPARE(read_bytes(folder / name), bytes);
    if (!before.contains("icone.png"))
      QCOMPARE(read_bytes(folder / "icone.png"), read_bytes(fs::path(MMB_SOURCE_DIR) / "app" / "icone.png"));
    // The example is copied only where nothing had its folder's name.
    if (!before.contains("exemplos") && !before.contains("exemplos/"))
      for (const std::string& example : kExampleFiles)
        QCOMPARE(read_bytes(folder / "exemplos" / example),
                 read_bytes(fs::path(MMB_SOURCE_DIR) / "examples" / example));

    const std::string first = listing(folder);
    start_from_the_menu(home.path());
    if (QTest::currentTestFailed()) return;
    QCOMPARE(listing(folder), first);
  }

  // The README's one-minute tour in the folder that the menu start laid out, with the texts it gives there.
  void the_tour_works_in_the_folder_of_the_menu_start() {
    TempDir home;
    start_from_the_menu(home.path());
    if (QTest::currentTestFailed()) return;
    const fs::path folder = home / kUserFolder;
    const ScopedWorkingDir cwd(folder);
    auto owned = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs& dialogs = *owned;
    MultiDatabaseApp window(std::move(owned));
    window.connection_entry->setText(QStringLiteral("exemplos/exemplo.db"));
    window.connect_database();
    QCOMPARE(window.db_info_label->text(), QStringLiteral("Conectado: SQLite | 3 tabelas encontradas"));
    window.table_combo->setCurrentIndex(window.table_combo->findText(QStringLiteral("clientes")));
    window.on_table_select();
    dialogs.file_answers.push_back("exemplos/clientes.csv");
    window.select_file();
    QCOMPARE(window.get_field_mapping().size(), size_t{4});
    window.import_data();
    QCOMPARE(dialogs.boxes.size(), size_t{1});
    QCOMPARE(dialogs.boxes.front().title, std::string("Resultado da Importação"));
    QCOMPARE(sqlite_rows(folder / "exemplos" / "exemplo.db", "SELECT count(*) FROM clientes"),
             (std::vector<std::vector<std::string>>{{"8"}}));
  }
};

std::unique_ptr<QObject> make_start_up_test() { return std::make_unique<StartUpTest>(); }

#include "StartUpTest.moc"
