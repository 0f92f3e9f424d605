#include "files/xlsx_workbook.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "files/XlsxError.h"

namespace {

constexpr std::string_view kPackageRelationships = "_rels/.rels";
constexpr std::string_view kLayoutPhase = "Lendo a estrutura da pasta de trabalho";

struct Relationship {
  std::string id;
  std::string type;
  std::string target;
};

bool type_is(const Relationship& r, std::string_view last_segment) {
  const std::string_view type = r.type;
  return type.size() > last_segment.size() && type.ends_with(last_segment) &&
         type[type.size() - last_segment.size() - 1] == '/';
}

class RelationshipsHandler : public XlsxXmlHandler {
 public:
  void start_element(std::string_view name, std::string_view parent, const XlsxXmlAttributes& a) override {
    if (name != "Relationship" || parent != "Relationships" || a.get("TargetMode").value_or("") == "External")
      return;
    relationships.push_back({std::string(a.get("Id").value_or("")), std::string(a.get("Type").value_or("")),
                             std::string(a.get("Target").value_or(""))});
  }
  void end_element(std::string_view) override {}

  std::vector<Relationship> relationships;
};

struct SheetEntry {
  std::string name;
  std::string relationship_id;
};

class WorkbookHandler : public XlsxXmlHandler {
 public:
  void start_element(std::string_view name, std::string_view parent, const XlsxXmlAttributes& a) override {
    if (name == "workbookPr" && parent == "workbook") {
      const std::string_view v = a.get("date1904").value_or("0");
      date1904 = v == "1" || v == "true";
    } else if (name == "workbookView" && parent == "bookViews" && !seen_view_) {
      seen_view_ = true;
      const std::string_view v = a.get("activeTab").value_or("0");
      std::from_chars(v.data(), v.data() + v.size(), active_tab);
    } else if (name == "sheet" && parent == "sheets") {
      sheets.push_back({std::string(a.get("name").value_or("")), std::string(a.get("id").value_or(""))});
    }
  }
  void end_element(std::string_view) override {}

  bool date1904 = false;
  size_t active_tab = 0;
  std::vector<SheetEntry> sheets;

 private:
  bool seen_view_ = false;
};

std::vector<Relationship> read_relationships(const XlsxArchive& archive, const std::string& part, Progress& progress) {
  RelationshipsHandler handler;
  archive.parse(part, handler, progress, kLayoutPhase);
  return std::move(handler.relationships);
}

// The relationships part of `part`: "xl/workbook.xml" has "xl/_rels/workbook.xml.rels".
std::string relationships_part(const std::string& part) {
  const size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  return folder + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

std::string workbook_part(const XlsxArchive& archive, Progress& progress) {
  if (!archive.contains(std::string(kPackageRelationships)))
    throw XlsxError("o arquivo não é uma pasta de trabalho do Excel (.xlsx): falta a parte " +
                    std::string(kPackageRelationships));
  for (const Relationship& r : read_relationships(archive, std::string(kPackageRelationships), progress))
    if (type_is(r, "officeDocument")) return resolve_target("", r.target);
  throw XlsxError("o arquivo não é uma pasta de trabalho do Excel (.xlsx): a parte " +
                  std::string(kPackageRelationships) + " não indica o documento principal");
}

std::optional<std::string> target_of_type(const std::vector<Relationship>& relationships, std::string_view type,
                                          const std::string& source) {
  for (const Relationship& r : relationships)
    if (type_is(r, type)) return resolve_target(source, r.target);
  return std::nullopt;
}

}  // namespace

std::string resolve_target(const std::string& source, const std::string& target) {
  std::string path;
  if (target.starts_with('/')) {
    path = target.substr(1);
  } else {
    const size_t slash = source.rfind('/');
    path = (slash == std::string::npos ? "" : source.substr(0, slash + 1)) + target;
  }
  std::vector<std::string> segments;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find('/', begin);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(begin, end - begin);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    begin = end + 1;
  }
  std::string out;
  for (const std::string& s : segments) out += (out.empty() ? "" : "/") + s;
  return out;
}

WorkbookLayout read_workbook_layout(const XlsxArchive& archive, Progress& progress) {
  const std::string workbook = workbook_part(archive, progress);
  WorkbookHandler book;
  archive.parse(workbook, book, progress, kLayoutPhase);
  if (book.sheets.empty()) throw XlsxError("a pasta de trabalho não tem nenhuma planilha");
  const SheetEntry& sheet = book.sheets[book.active_tab < book.sheets.size() ? book.active_tab : 0];

  const std::vector<Relationship> relationships = read_relationships(archive, relationships_part(workbook), progress);
  WorkbookLayout layout;
  layout.sheet_name = sheet.name;
  layout.date1904 = book.date1904;
  for (const Relationship& r : relationships)
    if (r.id == sheet.relationship_id) layout.sheet_part = resolve_target(workbook, r.target);
  if (layout.sheet_part.empty())
    throw XlsxError("a planilha ativa \"" + sheet.name + "\" não tem parte correspondente em " +
                    relationships_part(workbook));
  layout.shared_strings_part = target_of_type(relationships, "sharedStrings", workbook);
  layout.styles_part = target_of_type(relationships, "styles", workbook);
  return layout;
}
