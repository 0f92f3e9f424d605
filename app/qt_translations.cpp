/*
 * Loads one translator for Qt's own texts, owned by the application object. A failed load deletes
 * it.
 */
#include "app/qt_translations.h"

#include <QLibraryInfo>
#include <QTranslator>

bool install_qt_translations(QCoreApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_pt_BR"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}
