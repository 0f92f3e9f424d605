#include "app/mapping_view.h"

#include <QGridLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <memory>

#include "app/ChoiceComboBox.h"
#include "app/PinnedHeadings.h"
#include "app/SampleColumn.h"
#include "app/rules/MappingProposer.h"
#include "app/rules/mapping_choices.h"
#include "app/rules/sample_values.h"
#include "app/widget_look.h"

namespace {

constexpr int kCellPadX = 10;
constexpr int kCellPadY = 2;
constexpr int kChoiceWidthChars = 30;

// A warning line of the title, under the information line.
QLabel* warning_label(const QString& text, const QString& object_name) {
  auto* warning = look::plain_label(text);
  warning->setObjectName(object_name);
  warning->setTextFormat(Qt::PlainText);
  warning->setFont(look::arial(9, false));
  look::set_text_colour(warning, QString::fromLatin1(look::kWarningColour));
  return warning;
}

QWidget* make_title(const MappingViewContent& content) {
  auto* frame = new QWidget;
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 10 - kCellPadY, 0, 10 - kCellPadY);
  layout->setSpacing(0);
  auto* title = look::plain_label(QStringLiteral("Mapeamento: ") + look::shown_name(content.file_name) +
                                  QStringLiteral(" → ") + look::shown_name(content.table) + QStringLiteral(" (") +
                                  QString::fromStdString(content.db_type) + QStringLiteral(")"));
  title->setObjectName(QStringLiteral("mapping_title"));
  title->setFont(look::arial(12, true));
  auto* info = look::plain_label(QString::fromStdString(
      "Banco: " + content.db_type + " | Valores vazios: " + (content.empty_as_none ? "NULL" : "string vazia")));
  info->setObjectName(QStringLiteral("mapping_info"));
  info->setFont(look::arial(9, false));
  look::set_text_colour(info, QStringLiteral("blue"));
  layout->addWidget(title, 0, Qt::AlignLeft);
  layout->addWidget(info, 0, Qt::AlignLeft);
  if (content.semicolon_csv)
    layout->addWidget(warning_label(QString::fromUtf8(kSemicolonCsvWarning), QStringLiteral("mapping_warning")), 0,
                      Qt::AlignLeft);
  if (content.unclosed_quote_line)
    layout->addWidget(warning_label(QString::fromStdString(unclosed_quote_warning(*content.unclosed_quote_line)),
                                    QStringLiteral("mapping_quote_warning")),
                      0, Qt::AlignLeft);
  return frame;
}

void add_headings(QGridLayout* grid) {
  const char* headings[] = {"Coluna no Banco", "Tipo", "← Mapear para →", "Coluna no Arquivo"};
  for (int col = 0; col < 4; ++col) {
    auto* label = look::plain_label(QString::fromUtf8(headings[col]));
    label->setFont(look::arial(10, true));
    // Headings have 5 px above and below where the lines have 2.
    label->setContentsMargins(0, 5 - kCellPadY, 0, 5 - kCellPadY);
    grid->addWidget(label, 1, col, Qt::AlignLeft);
  }
}

// The options of every drop-down: each shows its text as names are shown (look::shown_name) and keeps the
// text itself as its kChoiceRole, which MappingVars takes as the choice.
QStandardItemModel* options_model(const std::vector<std::string>& options) {
  auto* model = new QStandardItemModel(static_cast<int>(options.size()), 1);
  for (size_t row = 0; row < options.size(); ++row) {
    auto* item = new QStandardItem(look::shown_name(options[row]));
    item->setData(QString::fromStdString(options[row]), MappingVars::kChoiceRole);
    model->setItem(static_cast<int>(row), item);
  }
  return model;
}

// The sample of each choice in the options' order: none for "(Ignorar)", then each header's column.
std::shared_ptr<const QStringList> samples_by_choice(const MappingViewContent& content) {
  auto samples = std::make_shared<QStringList>();
  samples->reserve(static_cast<qsizetype>(content.headers.size()) + 1);
  *samples << QString();
  if (!content.rows) {
    for (size_t k = 0; k < content.headers.size(); ++k) *samples << QString();
    return samples;
  }
  for (const std::string& value : first_values(*content.rows, content.headers.size()))
    *samples << QString::fromStdString(sample_text(value));
  return samples;
}

}  // namespace

std::string unclosed_quote_warning(uint64_t line) {
  return "Atenção: o arquivo termina dentro de aspas abertas na linha " + std::to_string(line) +
         "; tudo o que vem depois delas foi lido como um só valor.";
}

std::unique_ptr<QWidget> build_mapping_view(const MappingViewContent& content, MappingVars& vars) {
  auto view = std::make_unique<QWidget>();
  view->setObjectName(QStringLiteral("mapping_view"));
  auto* grid = new QGridLayout(view.get());
  // The cells' padding: 10 px on each side across and 2 px above and below, as spacing between them.
  grid->setContentsMargins(kCellPadX, kCellPadY, kCellPadX, kCellPadY);
  grid->setHorizontalSpacing(2 * kCellPadX);
  grid->setVerticalSpacing(2 * kCellPadY);

  // The title spans a sixth, empty column that alone stretches: a title wider than the five columns (the
  // fifth, without a heading, holds the samples) widens that one, so the columns stay where they are
  // whatever lines the title holds.
  grid->addWidget(make_title(content), 0, 0, 1, 6, Qt::AlignLeft);
  grid->setColumnStretch(5, 1);
  add_headings(grid);

  // One model for every drop-down; parented to the view only after the drop-downs, so it is destroyed
  // after them.
  QStandardItemModel* options = options_model(options_list(content.headers));
  const MappingProposer proposer(content.headers);
  const QSize choice_size = ChoiceComboBox::size_for_chars(kChoiceWidthChars);
  QPalette blue;
  blue.setColor(QPalette::WindowText, QColor(QStringLiteral("blue")));
  // The samples' column: one widget beside every line's drop-down, parented to the view with it.
  auto samples = std::make_unique<SampleColumn>(samples_by_choice(content), static_cast<int>(kSampleChars) + 1);

  for (size_t k = 0; k < content.columns.size(); ++k) {
    const Column& column = content.columns[k];
    const int row = static_cast<int>(k) + 2;
    // The label is the drop-down's buddy, which reads "&" as a mnemonic mark: doubled, it is drawn as written.
    const QString shown_column = look::shown_name(column.name);
    QLabel* name = look::plain_label(QString(shown_column).replace(QLatin1Char('&'), QStringLiteral("&&")));
    grid->addWidget(name, row, 0, Qt::AlignLeft);
    auto* type = look::plain_label(look::shown_name(column.type));
    type->setPalette(blue);
    grid->addWidget(type, row, 1, Qt::AlignLeft);
    grid->addWidget(look::plain_label(QStringLiteral("→")), row, 2, Qt::AlignHCenter);

    auto* combo = new ChoiceComboBox(choice_size);
    combo->setMinimumContentsLength(kChoiceWidthChars);
    combo->setModel(options);
    // Screen readers on Linux name a drop-down by its label relation, elsewhere by the accessible name.
    combo->setAccessibleName(QStringLiteral("Coluna no Arquivo para ") + shown_column);
    name->setBuddy(combo);
    const std::string choice = proposer.proposal(column.name);
    combo->setCurrentIndex(static_cast<int>(choice_row(choice)));
    grid->addWidget(combo, row, 3, Qt::AlignLeft);
    samples->add_line(combo);
    vars.bind(column.name, choice, combo);
  }
  if (!content.columns.empty()) grid->addWidget(samples.release(), 2, 4, static_cast<int>(content.columns.size()), 1);
  options->setParent(view.get());
  return view;
}

void keep_headings_in_view(QWidget& view, QScrollArea& area) {
  auto* grid = qobject_cast<QGridLayout*>(view.layout());
  QList<QLabel*> headings;
  for (int col = 0; col < 4; ++col) headings << qobject_cast<QLabel*>(grid->itemAtPosition(1, col)->widget());
  new PinnedHeadings(&view, headings, &area);
}
