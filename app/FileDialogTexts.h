#pragma once
// The file dialog's list in Portuguese whatever the machine's locale: sizes and dates written the Brazilian
// way and a Portuguese name for each file's type, where Qt's own list takes them from the system's locale
// and the MIME database. A proxy over the dialog's QFileSystemModel, owned by the dialog it is set on.
#include <QFileInfo>
#include <QIdentityProxyModel>
#include <QLocale>

class FileDialogTexts : public QIdentityProxyModel {
  Q_OBJECT

 public:
  explicit FileDialogTexts(QObject* parent = nullptr);

  QVariant data(const QModelIndex& index, int role) const override;

  // "Pasta" for a folder; a name of our own for the kinds the program reads; else "Arquivo" and the suffix.
  static QString type_name(const QFileInfo& info);

 private:
  // "1 byte", "473 bytes", "5,7 kB", "1,2 MB".
  QString size_text(qint64 bytes) const;

  QLocale portuguese_;
};
