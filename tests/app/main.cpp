// Runs the window's Qt Test classes: all of them, or the one named by the first argument (the remaining
// arguments go to QTest).
#include <QApplication>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app_tests.h"
#include "app/qt_translations.h"
#include "db/access/SocketSystem.h"

int main(int argc, char** argv) {
  const SocketSystem sockets;
  QApplication app(argc, argv);
  // As the program does at start-up.
  install_qt_translations(app);
  // The classes this build holds, from tests/app/CMakeLists.txt.
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QObject>()>>> classes = {
#include "app_test_classes.inc"
  };
  const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
  std::vector<char*> qtest_args{argv[0]};
  for (int i = only ? 2 : 1; i < argc; ++i) qtest_args.push_back(argv[i]);

  int failures = 0;
  bool ran = false;
  for (const auto& [name, make] : classes) {
    if (only && std::strcmp(only, name) != 0) continue;
    ran = true;
    auto test = make();
    failures += QTest::qExec(test.get(), static_cast<int>(qtest_args.size()), qtest_args.data());
  }
  if (!ran) {
    qCritical("unknown test class %s", only);
    return 2;
  }
  return failures == 0 ? 0 : 1;
}
