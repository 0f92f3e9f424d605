// Start-up: the folder "dados", then the window, then the event loop until the window is closed.
#include <QApplication>

#include <cstdlib>
#include <iostream>

#include "app/MultiDatabaseApp.h"
#include "app/StartUp.h"

int main(int argc, char** argv) {
  if (!ensure_data_folder("dados", std::cerr)) return EXIT_FAILURE;
  QApplication app(argc, argv);
  MultiDatabaseApp window;
  window.show();
  return app.exec();
}
