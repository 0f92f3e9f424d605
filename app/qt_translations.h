#pragma once
// Qt's own texts in Brazilian Portuguese: the file dialogs, the progress window's Cancel button, the
// standard buttons. One translator over qtbase_pt_BR from Qt's translations folder, owned by the application.
// Lower-case name: free functions, no class to name the file after.
#include <QCoreApplication>

// Installs the translator whatever the system's language; false (and Qt's English) when the file is missing.
bool install_qt_translations(QCoreApplication& app);
