// Start-up: the system's sockets, the folder "dados", Qt's own texts in Portuguese, the window, then the event loop
// until it closes.
#include <QApplication>

#include <cstdlib>
#include <iostream>

#include "app/MultiDatabaseApp.h"
#include "app/qt_translations.h"
#include "app/start_up.h"
#include "db/access/SocketSystem.h"

int main(int argc, char** argv) {
  const SocketSystem sockets;
  if (!ensure_data_folder("dados", std::cerr)) return EXIT_FAILURE;
  QApplication app(argc, argv);
  install_qt_translations(app);
  MultiDatabaseApp window;
  window.show();
  return app.exec();
}
