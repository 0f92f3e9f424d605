#include "app/MultiDatabaseApp.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "app/InputDrain.h"
#include "app/MappingProposals.h"
#include "app/MappingView.h"
#include "app/QtDialogs.h"
#include "app/WidgetLook.h"
#include "common/text.h"
#include "db/SecretMask.h"
#include "db/TextToDatabase.h"
#include "files/FileImporter.h"

namespace {

constexpr const char* kDefaultConnection = "dados/sql.db";
constexpr int kFileLabelWrap = 300;
constexpr const char* kInfoText =
    "• Suporte a SQLite, PostgreSQL, MySQL, SQL Server\n"
    "• Detecção automática do tipo de banco\n"
    "• Dados tratados como texto puro  •  Vazios salvos como NULL";

QString qt(const std::string& s) { return QString::fromStdString(s); }

std::string base_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Adds `widget` to a vertical stack with the given space above and below.
void add_padded(QBoxLayout* layout, QWidget* widget, int above, int below, Qt::Alignment align = {},
                int stretch = 0) {
  layout->addSpacing(above);
  layout->addWidget(widget, stretch, align);
  layout->addSpacing(below);
}

QLabel* bold_label(const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text));
  label->setFont(look::arial(10, true));
  return label;
}

// A group of the selection row: a bold label above one control, with `pad` px on its left and right.
QWidget* labelled_group(const char* label, QWidget* control, int pad, int control_pad_y) {
  auto* group = new QWidget;
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(pad, 0, pad, 0);
  layout->setSpacing(0);
  layout->addWidget(bold_label(label), 0, Qt::AlignLeft);
  add_padded(layout, control, control_pad_y, control_pad_y, Qt::AlignLeft);
  return group;
}

const std::vector<FileFilter> kDatabaseFilters = {
    {"SQLite files", "*.db"}, {"SQLite files", "*.sqlite"}, {"All files", "*.*"}};
const std::vector<FileFilter> kDataFileFilters = {{"Arquivos CSV/TXT", "*.csv"},
                                                  {"Arquivos CSV/TXT", "*.txt"},
                                                  {"Arquivos Excel", "*.xlsx"},
                                                  {"Arquivos Excel", "*.xls"},
                                                  {"Todos os arquivos", "*.*"}};

// The kind is not known where these boxes are shown, so every text with a user part is searched.
std::string without_passwords(std::string message, const std::string& typed,
                              const std::optional<std::string>& connected) {
  message = SecretMask(std::nullopt, typed).mask(message);
  return connected ? SecretMask(std::nullopt, *connected).mask(message) : message;
}

}  // namespace

MultiDatabaseApp::MultiDatabaseApp() : MultiDatabaseApp(nullptr) {}

MultiDatabaseApp::MultiDatabaseApp(std::unique_ptr<Dialogs> dialogs)
    : dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>(this)) {
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  load_icon();
  set_geometry();
  file_data.emplace();
  create_widgets();
  wire_controls();
}

MultiDatabaseApp::~MultiDatabaseApp() {
  // The view's drop-downs are bound into mapping_vars: take them down while it is whole.
  clear_mapping_area();
}

void MultiDatabaseApp::load_icon() {
  QImageReader reader(QStringLiteral("icone.png"));
  const QImage image = reader.read();
  if (image.isNull()) {
    std::cout << "Não foi possível carregar o ícone: " << reader.errorString().toStdString() << std::endl;
    return;
  }
  const QIcon icon(QPixmap::fromImage(image));
  QApplication::setWindowIcon(icon);
  setWindowIcon(icon);
}

void MultiDatabaseApp::set_geometry() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect area = screen->geometry();
  resize(area.width() - 100, area.height() - 100);
  move(area.topLeft());
}

void MultiDatabaseApp::create_widgets() {
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(10, 10, 10, 10);
  main->setSpacing(0);
  // The window keeps the size it was given, as on a small screen; the layout does not force a minimum.
  main->setSizeConstraint(QLayout::SetNoConstraint);

  auto* heading = new QLabel(QStringLiteral("Migração Multi-Banco - Detecção Automática"));
  heading->setObjectName(QStringLiteral("heading_label"));
  heading->setFont(look::arial(14, true));
  add_padded(main, heading, 10, 10, Qt::AlignHCenter);

  auto* info = new QLabel(QString::fromUtf8(kInfoText));
  info->setObjectName(QStringLiteral("info_label"));
  info->setAlignment(Qt::AlignHCenter);
  info->setFont(look::arial(9, false));
  look::set_text_colour(info, QStringLiteral("green"));
  add_padded(main, info, 5, 5, Qt::AlignHCenter);

  add_padded(main, create_database_frame(), 5, 5);
  add_padded(main, create_selection_row(), 5, 5);

  scroll_frame = new VerticalScrolledFrame;
  add_padded(main, scroll_frame, 10, 10, {}, 1);

  add_padded(main, create_button_frame(), 10, 10, Qt::AlignHCenter);
}

QWidget* MultiDatabaseApp::create_database_frame() {
  auto* frame = new QWidget;
  auto* layout = new QVBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bold_label("Conexão do Banco:"), 0, Qt::AlignLeft);

  auto* row = new QWidget;
  auto* row_layout = new QHBoxLayout(row);
  // 5 px on each side of each of the three widgets.
  row_layout->setContentsMargins(5, 0, 5, 0);
  row_layout->setSpacing(10);
  connection_entry = new QLineEdit(QString::fromUtf8(kDefaultConnection));
  connection_entry->setFixedWidth(look::chars_width(connection_entry, 50, 8));
  browse_button = new QPushButton(QStringLiteral("Procurar Arquivo"));
  connect_button = new QPushButton(QStringLiteral("Conectar"));
  look::set_button_colours(connect_button, QStringLiteral("#2196F3"), QStringLiteral("white"),
                           QStringLiteral("#0D3C61"));
  row_layout->addWidget(connection_entry);
  row_layout->addWidget(browse_button);
  row_layout->addWidget(connect_button);
  row_layout->addStretch(1);
  add_padded(layout, row, 5, 5);

  db_info_label = new QLabel(QStringLiteral("Não conectado"));
  look::set_text_colour(db_info_label, QStringLiteral("red"));
  layout->addWidget(db_info_label, 0, Qt::AlignLeft);
  return frame;
}

QWidget* MultiDatabaseApp::create_selection_row() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  table_combo = new QComboBox;
  table_combo->setEditable(false);
  table_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  table_combo->setMinimumContentsLength(20);
  // A table name kept after its list changed is shown as the placeholder, in the normal text colour.
  QPalette combo_palette = table_combo->palette();
  combo_palette.setColor(QPalette::PlaceholderText, combo_palette.color(QPalette::ButtonText));
  table_combo->setPalette(combo_palette);
  layout->addWidget(labelled_group("Tabela do Banco:", table_combo, 10, 5));

  select_file_button = new QPushButton(QStringLiteral("Selecionar Arquivo"));
  select_file_button->setMinimumWidth(look::chars_width(select_file_button, 20, 8));
  layout->addWidget(labelled_group("Arquivo de Dados:", select_file_button, 20, 5));

  file_label = new QLabel;
  file_label->setWordWrap(true);
  file_label->setMaximumWidth(kFileLabelWrap);
  show_file_name(QStringLiteral("Nenhum arquivo selecionado"), QStringLiteral("gray"));
  layout->addSpacing(20);
  layout->addWidget(file_label);
  layout->addSpacing(20);

  auto_map_button = new QPushButton(QStringLiteral("Auto Mapear"));
  auto_map_button->setMinimumWidth(look::chars_width(auto_map_button, 15, 8));
  layout->addWidget(labelled_group("Auto Mapeamento:", auto_map_button, 20, 5));

  empty_as_none_check = new QCheckBox(QStringLiteral("Salvar como NULL"));
  empty_as_none_check->setChecked(true);
  layout->addWidget(labelled_group("Campos vazios:", empty_as_none_check, 20, 0));
  layout->addStretch(1);
  return row;
}

QWidget* MultiDatabaseApp::create_button_frame() {
  auto* frame = new QWidget;
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(0, 0, 0, 0);
  import_button = new QPushButton(QStringLiteral("Importar Dados"));
  import_button->setFont(look::arial(10, true));
  look::set_button_colours(import_button, QStringLiteral("#4CAF50"), QStringLiteral("white"),
                           QStringLiteral("#1B3A1C"));
  import_button->setEnabled(false);
  layout->addWidget(import_button, 0, Qt::AlignHCenter);
  return frame;
}

void MultiDatabaseApp::wire_controls() {
  connect(browse_button, &QPushButton::clicked, this, [this] { run_action([this] { browse_database(); }); });
  connect(connect_button, &QPushButton::clicked, this, [this] { run_action([this] { connect_database(); }); });
  // activated fires at every pick from the list, also of the table already shown.
  connect(table_combo, &QComboBox::activated, this, [this](int) { run_action([this] { on_table_select(); }); });
  connect(select_file_button, &QPushButton::clicked, this, [this] { run_action([this] { select_file(); }); });
  connect(auto_map_button, &QPushButton::clicked, this, [this] { run_action([this] { auto_map_fields(); }); });
  connect(import_button, &QPushButton::clicked, this, [this] { run_action([this] { import_data(); }); });
}

void MultiDatabaseApp::run_action(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    // Each action catches its own failures; this only keeps a stray one from leaving the event loop.
    dialogs_->show_error(without_passwords(e.what(), connection_var().toStdString(), db_connection));
  }
  InputDrain::drop_queued_input();
}

QString MultiDatabaseApp::table_var() const {
  return table_combo->currentIndex() >= 0 ? table_combo->currentText() : table_combo->placeholderText();
}

void MultiDatabaseApp::browse_database() {
  if (auto path = dialogs_->get_open_file_name("Selecione o arquivo do banco SQLite", kDatabaseFilters))
    connection_entry->setText(qt(*path));
}

void MultiDatabaseApp::connect_database() {
  const std::string text(text::trim(connection_var().toStdString()));
  if (text.empty()) {
    dialogs_->show_error("Digite uma conexão de banco de dados");
    return;
  }
  try {
    inspector = std::make_unique<DatabaseInspector>(text, *dialogs_);
    tables = inspector->get_table_structure();
    if (tables.empty()) {
      dialogs_->show_error("Não foi possível conectar ou não há tabelas no banco");
      return;
    }
    db_connection = text;
    db_type = inspector->db_type;
    db_info_label->setText(qt("Conectado: " + std::string(display_name(*db_type)) + " | " +
                              std::to_string(tables.size()) + " tabelas encontradas"));
    look::set_text_colour(db_info_label, QStringLiteral("green"));
    replace_table_list(tables.names());
    // The connect rule.
    if (!filename.empty() && file_data && !file_data->empty() && !current_table.empty()) show_mapping_fields();
  } catch (const std::exception& e) {
    dialogs_->show_error("Erro ao conectar no banco: " + without_passwords(e.what(), text, std::nullopt));
  }
}

void MultiDatabaseApp::replace_table_list(const std::vector<std::string>& names) {
  const QString shown = table_var();
  QStringList items;
  for (const auto& name : names) items << qt(name);
  const QSignalBlocker quiet(table_combo);
  table_combo->clear();
  table_combo->addItems(items);
  // The shown selection stays: picked again from the new list, or kept as the placeholder text.
  const int at = shown.isEmpty() ? -1 : static_cast<int>(items.indexOf(shown));
  table_combo->setPlaceholderText(at < 0 ? shown : QString());
  table_combo->setCurrentIndex(at);
}

void MultiDatabaseApp::on_table_select() {
  current_table = table_var().toStdString();
  table_combo->setPlaceholderText(QString());
  // The table rule.
  if (!filename.empty() && file_data && !file_data->empty()) show_mapping_fields();
}

void MultiDatabaseApp::select_file() {
  const auto path = dialogs_->get_open_file_name("Selecione o arquivo de dados", kDataFileFilters);
  if (!path) return;
  filename = *path;
  show_file_name(qt(base_name(filename)), QStringLiteral("black"));
  FileContents contents = FileImporter::read_file(filename, *dialogs_);
  file_data = std::move(contents.rows);
  file_headers = std::move(contents.headers);
  // The file rule.
  if (file_data && !current_table.empty()) show_mapping_fields();
}

void MultiDatabaseApp::show_file_name(const QString& text, const QString& colour) {
  file_label->setText(text);
  look::set_text_colour(file_label, colour);
  // A wrapping label would otherwise take a narrow width of its own choosing: it is as wide as its text,
  // and lines wrap only past 300 px.
  file_label->setMinimumWidth(std::min(kFileLabelWrap, QFontMetrics(file_label->font()).horizontalAdvance(text) + 2));
}

void MultiDatabaseApp::clear_mapping_area() {
  delete mapping_view_;
  mapping_view_ = nullptr;
}

void MultiDatabaseApp::show_mapping_fields() {
  clear_mapping_area();
  if (file_headers.empty()) {
    dialogs_->show_error("Não foi possível ler os cabeçalhos do arquivo");
    return;
  }
  const std::vector<Column>* columns = tables.find(current_table);
  if (columns == nullptr) return;

  mapping_vars.clear();
  const std::string kind_text = db_type ? std::string(display_name(*db_type)) : std::string();
  const MappingViewContent content{base_name(filename), current_table, kind_text, empty_as_none_var(), file_headers,
                                   *columns, FileImporter::semicolon_separated_csv(filename, file_headers)};
  std::unique_ptr<QWidget> view = build_mapping_view(content, mapping_vars);
  mapping_view_ = view.release();
  scroll_frame->interior_layout()->insertWidget(0, mapping_view_, 0, Qt::AlignLeft | Qt::AlignTop);
  import_button->setEnabled(true);
}

void MultiDatabaseApp::auto_map_fields() {
  if (current_table.empty() || file_headers.empty()) return;
  const std::vector<Column>* columns = tables.find(current_table);
  if (columns == nullptr) return;
  const MappingProposer proposer(file_headers);
  for (const Column& column : *columns)
    if (mapping_vars.contains(column.name)) mapping_vars.set(column.name, proposer.proposal(column.name));
}

FieldMapping MultiDatabaseApp::get_field_mapping() const { return field_mapping_from(mapping_vars.choices()); }

void MultiDatabaseApp::import_data() {
  if (current_table.empty() || filename.empty()) {
    dialogs_->show_error("Selecione uma tabela e um arquivo primeiro");
    return;
  }
  const FieldMapping field_mapping = get_field_mapping();
  TextToDatabase importer(db_connection.value_or(""), *dialogs_);
  if (!tables.contains(current_table)) return;
  importer.insert_data(current_table, field_mapping, file_data ? &*file_data : nullptr, empty_as_none_var());
}
