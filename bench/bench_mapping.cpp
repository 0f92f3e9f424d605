// Times the mapping view of N table columns facing N file headers, offscreen: building the lines with their
// sample values, laying them out in the scrolled area and painting it once. Prints the milliseconds.
//   bench_mapping N
#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>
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
  // Rows whose first one leaves every other column empty, so half the samples come from the second row,
  // which is longer than a sample shows.
  std::vector<std::vector<std::optional<std::string>>> cells(3);
  for (int i = 0; i < n; ++i) {
    cells[0].push_back(i % 2 == 0 ? std::string() : "valor " + std::to_string(i));
    cells[1].push_back("um valor mais longo do que a linha mostra, " + std::to_string(i));
    cells[2].push_back(std::to_string(i));
  }
  const Rows rows = Rows::from_cells(cells);
  VerticalScrolledFrame frame;
  frame.resize(1200, 700);
  frame.show();
  QApplication::processEvents();

  MappingVars vars;
  QElapsedTimer timer;
  timer.start();
  auto view =
      build_mapping_view({"dados.csv", "tabela", "SQLite", true, headers, columns, false, std::nullopt, &rows}, vars);
  frame.interior_layout()->insertWidget(0, view.release(), 0, Qt::AlignLeft | Qt::AlignTop);
  QApplication::processEvents();  // the layout request
  frame.repaint();
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  if (vars.size() != static_cast<size_t>(n)) return 1;
  std::printf("%.1f\n", ms);
  return 0;
}
