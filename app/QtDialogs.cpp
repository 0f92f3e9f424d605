#include "app/QtDialogs.h"

#include <QFileDialog>
#include <QStringList>

QString QtDialogs::filter_string(const std::vector<FileFilter>& filters) {
  QStringList parts;
  for (const auto& filter : filters)
    parts << QString::fromStdString(filter.description) + QStringLiteral(" (") +
                 QString::fromStdString(filter.pattern) + QStringLiteral(")");
  return parts.join(QStringLiteral(";;"));
}

std::optional<std::string> QtDialogs::get_open_file_name(const std::string& title,
                                                         const std::vector<FileFilter>& filters) {
  const QString path =
      QFileDialog::getOpenFileName(parent_, QString::fromStdString(title), QString(), filter_string(filters));
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}
