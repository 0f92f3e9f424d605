/*
 * Rewrites the display text of the size, type and date columns when the source is a
 * QFileSystemModel. Names, other roles and any other source model pass through the identity proxy
 * unchanged. Each row's QFileInfo is read from the source through mapToSource.
 */
#include "app/FileDialogTexts.h"

#include <QDateTime>
#include <QFileSystemModel>

namespace {

// The columns of QFileSystemModel.
enum Column { kName = 0, kSize = 1, kType = 2, kModified = 3 };

}  // namespace

FileDialogTexts::FileDialogTexts(QObject* parent)
    : QIdentityProxyModel(parent), portuguese_(QLocale::Portuguese, QLocale::Brazil) {}

QVariant FileDialogTexts::data(const QModelIndex& index, int role) const {
  const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
  // Only a QFileSystemModel gives fileInfo; any other source is left as it is.
  if (role != Qt::DisplayRole || index.column() == kName || files == nullptr)
    return QIdentityProxyModel::data(index, role);
  const QFileInfo info = files->fileInfo(mapToSource(index));
  switch (index.column()) {
    case kSize:
      // A folder gets an empty size cell.
      return info.isDir() ? QString() : size_text(info.size());
    case kType:
      return type_name(info);
    case kModified:
      return portuguese_.toString(info.lastModified(), QLocale::ShortFormat);
    default:
      return QIdentityProxyModel::data(index, role);
  }
}

QString FileDialogTexts::size_text(qint64 bytes) const {
  // Under 1024 the count is written whole with its own word, so 1 gives "1 byte" and 473 gives
  // "473 bytes". From 1024 up, the locale's traditional format is used with one decimal.
  if (bytes < 1024)
    return portuguese_.toString(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
  return portuguese_.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString FileDialogTexts::type_name(const QFileInfo& info) {
  if (info.isDir()) return QStringLiteral("Pasta");
  // Lowered so "DADOS.CSV" matches "csv". An unknown suffix is shown upper-cased: "log" gives
  // "Arquivo LOG".
  const QString suffix = info.suffix().toLower();
  if (suffix == QLatin1String("csv")) return QStringLiteral("Arquivo CSV");
  if (suffix == QLatin1String("txt")) return QStringLiteral("Arquivo de texto");
  if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls")) return QStringLiteral("Planilha do Excel");
  if (suffix == QLatin1String("db") || suffix == QLatin1String("sqlite") || suffix == QLatin1String("sqlite3"))
    return QStringLiteral("Banco SQLite");
  if (suffix.isEmpty()) return QStringLiteral("Arquivo");
  return QStringLiteral("Arquivo ") + suffix.toUpper();
}
