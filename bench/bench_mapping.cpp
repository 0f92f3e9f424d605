// Times the mapping view of N table columns facing N file headers, offscreen: building the lines, laying
// them out in the scrolled area and painting it once. Prints the milliseconds.
//   bench_mapping N
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/VerticalScrolledFrame.h"
#include "app/mapping_view.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
  std::vector<std::string> headers;
  std::vector<Column> columns;
  // Headers in the opposite order and case of the columns: every proposal goes through both rules.
  for (int i = 0; i < n; ++i) {
    headers.push_back("Coluna_" + std::to_string(n - 1 - i));
    columns.push_back({"coluna_" + std::to_string(i), "VARCHAR(50)"});
  }
  VerticalScrolledFrame frame;
  frame.resize(1200, 700);
  frame.show();
  QApplication::processEvents();

  MappingVars vars;
  QElapsedTimer timer;
  timer.start();
  auto view = build_mapping_view({"dados.csv", "tabela", "SQLite", true, headers, columns}, vars);
  frame.interior_layout()->insertWidget(0, view.release(), 0, Qt::AlignLeft | Qt::AlignTop);
  QApplication::processEvents();  // the layout request
  frame.repaint();
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  if (vars.size() != static_cast<size_t>(n)) return 1;
  std::printf("%.1f\n", ms);
  return 0;
}
