#include "app/QtDialogs.h"

#include <QComboBox>
#include <QHeaderView>
#include <QStringList>
#include <QTreeView>

#include "app/FileDialogTexts.h"

namespace {

QString shown_filter(const FileFilter& filter) {
  return QString::fromStdString(filter.description) + QStringLiteral(" (") + QString::fromStdString(filter.pattern) +
         QStringLiteral(")");
}

// The filter QFileDialog matches names with: "*.*" becomes "*".
QString matching_filter(const FileFilter& filter) {
  if (filter.pattern != "*.*") return shown_filter(filter);
  return QString::fromStdString(filter.description) + QStringLiteral(" (*)");
}

// The list's texts in Portuguese, each column as wide as its texts and its heading; the names take the rest.
void portuguese_list(QFileDialog& dialog) {
  dialog.setProxyModel(new FileDialogTexts(&dialog));
  if (auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

}  // namespace

std::unique_ptr<QFileDialog> QtDialogs::open_file_dialog(QWidget* parent, const std::string& title,
                                                         const std::vector<FileFilter>& filters) {
  auto dialog = std::make_unique<QFileDialog>(parent, QString::fromStdString(title));
  // A native dialog would read "*.*" by its own rules and cannot be given other labels.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFile);
  portuguese_list(*dialog);
  QStringList matching;
  for (const auto& filter : filters) matching << matching_filter(filter);
  dialog->setNameFilters(matching);
  // QFileDialog filters by its own list and only shows the combo's texts.
  if (auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")))
    for (int i = 0; i < combo->count() && i < static_cast<int>(filters.size()); ++i)
      combo->setItemText(i, shown_filter(filters[static_cast<size_t>(i)]));
  return dialog;
}

std::optional<std::string> QtDialogs::get_open_file_name(const std::string& title,
                                                         const std::vector<FileFilter>& filters) {
  const std::unique_ptr<QFileDialog> dialog = open_file_dialog(parent_, title, filters);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  const QString path = dialog->selectedFiles().constFirst();
  if (path.isEmpty()) return std::nullopt;
  return path.toStdString();
}
