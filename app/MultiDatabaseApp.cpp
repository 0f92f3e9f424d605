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
#include "app/QtDialogs.h"
#include "app/WheelIgnoringComboBox.h"
#include "app/mapping_view.h"
#include "app/rules/MappingProposer.h"
#include "app/rules/mapping_choices.h"
#include "app/widget_look.h"
#include "common/file_names.h"
#include "common/text.h"
#include "db/row_import.h"
#include "db/SecretMask.h"
#include "db/client_text.h"
#include "db/TextToDatabase.h"
#include "files/FileImporter.h"

namespace {

constexpr const char* kDefaultConnection = "dados/sql.db";
// The file label keeps this width whatever its text, so the groups to its right stay in place.
constexpr int kFileLabelWidth = 300;
constexpr const char* kInfoText =
    "• Suporte a SQLite, PostgreSQL, MySQL, SQL Server\n"
    "• Detecção automática do tipo de banco\n"
    "• Dados tratados como texto puro  •  Vazios salvos como NULL";

QString qt(const std::string& s) { return QString::fromStdString(s); }

std::string base_name(const std::string& path) { return utf8_of(path_from_utf8(path).filename()); }

// Adds `widget` to a vertical stack with the given space above and below.
void add_padded(QBoxLayout* layout, QWidget* widget, int above, int below, Qt::Alignment align = {}, int stretch = 0) {
  layout->addSpacing(above);
  layout->addWidget(widget, stretch, align);
  layout->addSpacing(below);
}

QLabel* bold_label(const char* text) {
  auto* label = look::plain_label(QString::fromUtf8(text));
  label->setFont(look::arial(10, true));
  return label;
}

// A group of the selection row: a bold label above one control, with `pad` px on its left and right.
// The label is the control's buddy: screen readers on Linux name a drop-down by that relation.
QWidget* labelled_group(const char* label, QWidget* control, int pad, int control_pad_y) {
  auto* group = new QWidget;
  auto* layout = new QVBoxLayout(group);
  layout->setContentsMargins(pad, 0, pad, 0);
  layout->setSpacing(0);
  QLabel* heading = bold_label(label);
  heading->setBuddy(control);
  layout->addWidget(heading, 0, Qt::AlignLeft);
  add_padded(layout, control, control_pad_y, control_pad_y, Qt::AlignLeft);
  // The row's height is that of its tallest group: the others keep their heading at the top.
  layout->addStretch(1);
  return group;
}

const std::vector<FileFilter> kDatabaseFilters = {
    {"SQLite files", "*.db"}, {"SQLite files", "*.sqlite"}, {"All files", "*.*"}};
const std::vector<FileFilter> kDataFileFilters = {{"Arquivos CSV/TXT", "*.csv"},
                                                  {"Arquivos CSV/TXT", "*.txt"},
                                                  {"Arquivos Excel", "*.xlsx"},
                                                  {"Arquivos Excel", "*.xls"},
                                                  {"Todos os arquivos", "*.*"}};

// A failure's text as the window's boxes show it (shown_client_text). The kind is not known where these
// boxes are shown, so every text with a user part is searched.
std::string shown_failure(const std::string& message, const std::string& typed,
                          const std::optional<std::string>& connected) {
  const std::string masked = SecretMask(std::nullopt, typed).mask(message);
  return shown_client_text(connected ? SecretMask(std::nullopt, *connected) : SecretMask(), masked);
}

}  // namespace

MultiDatabaseApp::MultiDatabaseApp() : MultiDatabaseApp(nullptr) {}

MultiDatabaseApp::MultiDatabaseApp(std::unique_ptr<Dialogs> dialogs)
    : owned_dialogs_(dialogs ? std::move(dialogs) : std::make_unique<QtDialogs>(this)), dialogs_(*owned_dialogs_) {
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  load_icon();
  set_geometry();
  file_data.emplace();
  create_widgets();
  wire_controls();
  set_tab_order();
}

MultiDatabaseApp::~MultiDatabaseApp() {
  // The view's drop-downs are bound into mapping_vars: take them down while it is whole.
  clear_mapping_area();
}

void MultiDatabaseApp::load_icon() {
  QImageReader reader(QStringLiteral("icone.png"));
  QImage image = reader.read();
  // The Windows program carries the icon in its resources as well (app/windows/icone.qrc).
  if (image.isNull()) image = QImage(QStringLiteral(":/migracao-multibanco/icone.png"));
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

  auto* heading = look::plain_label(QStringLiteral("Migração Multi-Banco - Detecção Automática"));
  heading->setObjectName(QStringLiteral("heading_label"));
  heading->setFont(look::arial(14, true));
  add_padded(main, heading, 10, 10, Qt::AlignHCenter);

  auto* info = look::plain_label(QString::fromUtf8(kInfoText));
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
  QLabel* heading = bold_label("Conexão do Banco:");
  layout->addWidget(heading, 0, Qt::AlignLeft);

  auto* row = new QWidget;
  auto* row_layout = new QHBoxLayout(row);
  // 5 px on each side of each of the three widgets.
  row_layout->setContentsMargins(5, 0, 5, 0);
  row_layout->setSpacing(10);
  connection_entry = new ConnectionField(QString::fromUtf8(kDefaultConnection));
  connection_entry->setFixedWidth(look::chars_width(connection_entry, 50, 8));
  connection_entry->setAccessibleName(QStringLiteral("Conexão do Banco"));
  heading->setBuddy(connection_entry);
  browse_button = new QPushButton(QStringLiteral("Procurar Arquivo"));
  connect_button = new QPushButton(QStringLiteral("Conectar"));
  look::set_button_colours(connect_button, QStringLiteral("#2196F3"), QStringLiteral("white"),
                           QStringLiteral("#0D3C61"));
  row_layout->addWidget(connection_entry);
  row_layout->addWidget(browse_button);
  row_layout->addWidget(connect_button);
  row_layout->addStretch(1);
  add_padded(layout, row, 5, 5);

  db_info_label = look::plain_label(QStringLiteral("Não conectado"));
  look::set_text_colour(db_info_label, QStringLiteral("red"));
  layout->addWidget(db_info_label, 0, Qt::AlignLeft);
  return frame;
}

QWidget* MultiDatabaseApp::create_selection_row() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The wheel would change the table and rebuild the view, throwing the user's choices away.
  table_combo = new WheelIgnoringComboBox;
  table_combo->setEditable(false);
  table_combo->setAccessibleName(QStringLiteral("Tabela do Banco"));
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

  file_label = look::plain_label();
  file_label->setFixedWidth(kFileLabelWidth);
  show_file_name(QStringLiteral("Nenhum arquivo selecionado"), QStringLiteral("gray"));
  layout->addSpacing(20);
  layout->addWidget(file_label);
  layout->addSpacing(20);

  auto_map_button = new QPushButton(QStringLiteral("Auto Mapear"));
  auto_map_button->setMinimumWidth(look::chars_width(auto_map_button, 15, 8));
  layout->addWidget(labelled_group("Auto Mapeamento:", auto_map_button, 20, 5));

  empty_as_none_check = new QCheckBox(QStringLiteral("Salvar como NULL"));
  empty_as_none_check->setChecked(true);
  empty_as_none_check->setAccessibleName(QStringLiteral("Campos vazios: Salvar como NULL"));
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
  test_import_button = new QPushButton(QStringLiteral("Testar Importação"));
  test_import_button->setFont(look::arial(10, true));
  test_import_button->setAccessibleName(QStringLiteral("Testar Importação"));
  test_import_button->setAccessibleDescription(
      QStringLiteral("Importa as linhas e desfaz tudo no fim (ROLLBACK): mostra o que a importação faria, sem gravar"));
  look::set_button_colours(test_import_button, QStringLiteral("#455A64"), QStringLiteral("white"),
                           QStringLiteral("#B0BEC5"));
  test_import_button->setEnabled(false);
  layout->addWidget(import_button);
  layout->addSpacing(10);
  layout->addWidget(test_import_button);
  return frame;
}

void MultiDatabaseApp::wire_controls() {
  connect(browse_button, &QPushButton::clicked, this, [this] { run_action([this] { browse_database(); }); });
  connect(connect_button, &QPushButton::clicked, this, [this] { run_action([this] { connect_database(); }); });
  connect(connection_entry, &QLineEdit::returnPressed, this, [this] { run_action([this] { connect_database(); }); });
  // activated fires at every pick from the list, also of the table already shown.
  connect(table_combo, &QComboBox::activated, this, [this](int) { run_action([this] { on_table_select(); }); });
  connect(select_file_button, &QPushButton::clicked, this, [this] { run_action([this] { select_file(); }); });
  connect(auto_map_button, &QPushButton::clicked, this, [this] { run_action([this] { auto_map_fields(); }); });
  connect(import_button, &QPushButton::clicked, this, [this] { run_action([this] { import_data(); }); });
  connect(test_import_button, &QPushButton::clicked, this, [this] { run_action([this] { test_import(); }); });
}

// The controls in the order of the layout, the mapping view's drop-downs before the import buttons.
void MultiDatabaseApp::set_tab_order() {
  std::vector<QWidget*> chain = {connection_entry,   browse_button,   connect_button,     table_combo,
                                 select_file_button, auto_map_button, empty_as_none_check};
  for (const auto& entry : mapping_vars.entries())
    if (entry.combo) chain.push_back(entry.combo.data());
  chain.push_back(import_button);
  chain.push_back(test_import_button);
  for (size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

Progress& MultiDatabaseApp::progress() { return progress_ ? static_cast<Progress&>(*progress_) : Progress::none(); }

void MultiDatabaseApp::run_action(const std::function<void()>& action) {
  {
    ActionProgress progress(this, show_progress_after_, hold_patience_, pump_every_);
    progress_ = &progress;
    dialogs_.set_progress(&progress);
    try {
      action();
    } catch (const OperationCancelled&) {
      // Each action undoes a cancel at its own boundary; nothing is left to show.
    } catch (const std::exception& e) {
      // Each action catches its own failures; this only keeps a stray one from leaving the event loop.
      dialogs_.show_error(shown_failure(e.what(), connection_var().toStdString(), db_connection));
    }
    dialogs_.set_progress(nullptr);
    progress_ = nullptr;
  }
  InputDrain::drop_queued_input();
}

QString MultiDatabaseApp::table_var() const {
  return table_combo->currentIndex() >= 0 ? table_combo->currentText() : table_combo->placeholderText();
}

void MultiDatabaseApp::browse_database() {
  if (auto path = dialogs_.get_open_file_name("Selecione o arquivo do banco SQLite", kDatabaseFilters))
    connection_entry->setText(qt(*path));
}

void MultiDatabaseApp::connect_database() {
  const std::string text(text::trim(connection_var().toStdString()));
  if (text.empty()) {
    dialogs_.show_error("Digite uma conexão de banco de dados");
    return;
  }
  try {
    progress().begin_phase("Conectando ao banco de dados", ProgressUnit::kNone, 0);
    auto attempt = std::make_unique<DatabaseInspector>(text, dialogs_, progress(), connect_limit);
    TableStructure read = attempt->get_table_structure();
    // A cancelled connect leaves the window as it was.
    if (progress().cancelled()) return;
    inspector = std::move(attempt);
    tables = std::move(read);
    if (tables.empty()) {
      dialogs_.show_error("Não foi possível conectar ou não há tabelas no banco");
      return;
    }
    db_connection = text;
    db_type = inspector->db_type;
    db_info_label->setText(qt("Conectado: " + std::string(display_name(*db_type)) + " | " +
                              std::to_string(tables.size()) + " tabelas encontradas"));
    look::set_text_colour(db_info_label, QStringLiteral("green"));
    // Whether the connection is encrypted, and how, for the pointer and for screen readers.
    const QString security = qt(describe(tables.security()));
    db_info_label->setToolTip(security);
    db_info_label->setAccessibleDescription(security);
    const WindowChoices::AfterConnect after = choices_.connected(tables.names(), shown_table());
    replace_table_list(tables.names(), after.list);
    if (after.build_view) show_mapping_fields();
  } catch (const OperationCancelled&) {
    // The probes stopped; the window is as it was.
  } catch (const std::exception& e) {
    dialogs_.show_error("Erro ao conectar no banco: " + shown_failure(e.what(), text, std::nullopt));
  }
}

void MultiDatabaseApp::replace_table_list(const std::vector<std::string>& names,
                                          const WindowChoices::TableList& shown) {
  const QSignalBlocker quiet(table_combo);
  table_combo->clear();
  // Each item keeps its name as the catalog gave it; its text is that name as the screen shows names
  // (look::shown_name: U+FFFD for bytes that are no UTF-8, so two such names may look alike, and a direction
  // control or a zero-width character by its code point).
  for (const auto& name : names) table_combo->addItem(look::shown_name(name), QByteArray::fromStdString(name));
  table_combo->setPlaceholderText(look::shown_name(shown.placeholder));
  table_combo->setCurrentIndex(shown.selected);
  show_table_name_to_readers();
}

// On Linux a drop-down's accessible name is its current text, and the name set on it only when that is
// empty: a kept table drawn as the placeholder is given to screen readers as the name.
void MultiDatabaseApp::show_table_name_to_readers() {
  const bool placeholder = table_combo->currentIndex() < 0 && !table_combo->placeholderText().isEmpty();
  table_combo->setAccessibleName(placeholder ? table_combo->placeholderText() : QStringLiteral("Tabela do Banco"));
}

std::string MultiDatabaseApp::shown_table() const {
  if (table_combo->currentIndex() < 0) return choices_.placeholder();
  return table_combo->currentData().toByteArray().toStdString();
}

void MultiDatabaseApp::on_table_select() {
  const bool build_view = choices_.table_chosen(shown_table());
  table_combo->setPlaceholderText(QString());
  show_table_name_to_readers();
  if (build_view) show_mapping_fields();
}

void MultiDatabaseApp::select_file() {
  const auto path = dialogs_.get_open_file_name("Selecione o arquivo de dados", kDataFileFilters);
  if (!path) return;
  progress().begin_phase("Lendo o arquivo", ProgressUnit::kNone, 0);
  choices_.file_opening(*path);
  const QString old_label = file_label_text_, old_colour = file_label_colour_, old_tooltip = file_label->toolTip();
  show_file_name(look::shown_name(base_name(filename)), QStringLiteral("black"), look::shown_name(filename));
  FileContents contents = FileImporter::read_file(filename, dialogs_, progress());
  if (progress().cancelled()) {
    // Nothing of a cancelled read is kept.
    choices_.file_read_cancelled();
    show_file_name(old_label, old_colour, old_tooltip);
    return;
  }
  file_data = std::move(contents.rows);
  file_headers = std::move(contents.headers);
  file_unclosed_quote_line = contents.unclosed_quote_line;
  if (choices_.file_read(WindowChoices::rows_of(file_data))) show_mapping_fields();
}

// A name too long for the label is elided in the middle; the tooltip holds the whole path.
void MultiDatabaseApp::show_file_name(const QString& text, const QString& colour, const QString& tooltip) {
  file_label_text_ = text;
  file_label_colour_ = colour;
  file_label->setText(QFontMetrics(file_label->font()).elidedText(text, Qt::ElideMiddle, kFileLabelWidth));
  file_label->setToolTip(tooltip);
  look::set_text_colour(file_label, colour);
}

void MultiDatabaseApp::clear_mapping_area() {
  delete mapping_view_;
  mapping_view_ = nullptr;
}

void MultiDatabaseApp::show_mapping_fields() {
  clear_mapping_area();
  if (file_headers.empty()) {
    dialogs_.show_error("Não foi possível ler os cabeçalhos do arquivo");
    return;
  }
  const std::vector<Column>* columns = tables.find(current_table);
  if (columns == nullptr) return;

  mapping_vars.clear();
  const std::string kind_text = db_type ? std::string(display_name(*db_type)) : std::string();
  const MappingViewContent content{base_name(filename),
                                   current_table,
                                   kind_text,
                                   empty_as_none_var(),
                                   file_headers,
                                   *columns,
                                   FileImporter::semicolon_separated_csv(filename, file_headers),
                                   file_unclosed_quote_line,
                                   file_data ? &*file_data : nullptr};
  std::unique_ptr<QWidget> view = build_mapping_view(content, mapping_vars);
  mapping_view_ = view.release();
  scroll_frame->interior_layout()->insertWidget(0, mapping_view_, 0, Qt::AlignLeft | Qt::AlignTop);
  keep_headings_in_view(*mapping_view_, *scroll_frame);
  set_tab_order();
  import_button->setEnabled(true);
  test_import_button->setEnabled(true);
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

void MultiDatabaseApp::import_data() { run_import(ImportMode::kImport); }

void MultiDatabaseApp::test_import() { run_import(ImportMode::kTest); }

void MultiDatabaseApp::run_import(ImportMode mode) {
  if (current_table.empty() || filename.empty()) {
    dialogs_.show_error("Selecione uma tabela e um arquivo primeiro");
    return;
  }
  const FieldMapping field_mapping = get_field_mapping();
  std::optional<TextToDatabase> importer;
  try {
    progress().begin_phase(mode == ImportMode::kTest ? "Preparando o teste da importação" : "Preparando a importação",
                           ProgressUnit::kNone, 0);
    importer.emplace(db_connection.value_or(""), dialogs_, progress(), connect_limit);
  } catch (const OperationCancelled&) {
    show_cancelled_import(dialogs_, mode);
    return;
  }
  if (!tables.contains(current_table)) return;
  importer->insert_data(current_table, field_mapping, file_data ? &*file_data : nullptr, empty_as_none_var(), mode);
}
