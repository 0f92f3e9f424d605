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

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  // As the program does at start-up.
  install_qt_translations(app);
  const std::vector<std::pair<const char*, std::function<std::unique_ptr<QObject>()>>> classes = {
      {"StartUpTest", make_start_up_test},
      {"WindowTest", make_window_test},
      {"ConnectTest", make_connect_test},
      {"MappingViewTest", make_mapping_view_test},
      {"ImportTest", make_import_test},
      {"ReliabilityTest", make_reliability_test},
      {"ProgressTest", make_progress_test},
      {"CraftedWorkbookTest", make_crafted_workbook_test},
      {"UsabilityTest", make_usability_test},
      {"TestImportTest", make_test_import_test},
      {"SampleValueTest", make_sample_value_test},
      {"TlsStatusTest", make_tls_status_test},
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
