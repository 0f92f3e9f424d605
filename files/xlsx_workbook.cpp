/*
 * Finds where the active sheet of a workbook package lives. The package relationships name the
 * workbook part. That part is read for the date system, the sheet count and the first and active
 * sheet entries, and is read a second time when its view comes after the sheets. The workbook's
 * own relationships part then gives the sheet's target by Id and the first shared-strings and
 * styles targets. Every target is resolved against the workbook part into a package path with no
 * leading "/".
 */
#include "files/xlsx_workbook.h"

#include <charconv>
#include <optional>
#include <utility>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "files/XlsxError.h"

namespace {

constexpr std::string_view kPackageRelationships = "_rels/.rels";
constexpr std::string_view kLayoutPhase = "Lendo a estrutura da pasta de trabalho";

bool type_is(std::string_view type, std::string_view last_segment) {
  // True only when the type ends in "/" plus the segment: ".../relationships/styles" matches
  // "styles", but "styles" alone or ".../xstyles" does not.
  return type.size() > last_segment.size() && type.ends_with(last_segment) &&
         type[type.size() - last_segment.size() - 1] == '/';
}

// What the layout takes from a relationships part: the target of one Id and the first target of each type
// it needs. Nothing else is kept, so a part of a million relationships costs no more than one.
struct FoundTargets {
  std::optional<std::string> of_id;  // the last relationship with the Id asked for
  std::optional<std::string> office_document;
  std::optional<std::string> shared_strings;
  std::optional<std::string> styles;
};

class RelationshipsHandler : public XlsxXmlHandler {
 public:
  explicit RelationshipsHandler(std::optional<std::string> wanted_id) : wanted_id_(std::move(wanted_id)) {}

  void start_element(std::string_view name, std::string_view parent, const XlsxXmlAttributes& a) override {
    // External targets are skipped, so neither the Id nor the type lookups can return one.
    if (name != "Relationship" || parent != "Relationships" || a.get("TargetMode").value_or("") == "External") return;
    const std::string_view target = a.get("Target").value_or("");
    // Each later match overwrites, so a duplicated Id yields its last target.
    if (wanted_id_ && a.get("Id").value_or("") == *wanted_id_) found.of_id = std::string(target);
    const std::string_view type = a.get("Type").value_or("");
    keep_first(found.office_document, type, "officeDocument", target);
    keep_first(found.shared_strings, type, "sharedStrings", target);
    keep_first(found.styles, type, "styles", target);
  }
  void end_element(std::string_view) override {}

  FoundTargets found;

 private:
  static void keep_first(std::optional<std::string>& kept, std::string_view type, std::string_view wanted,
                         std::string_view target) {
    if (!kept && type_is(type, wanted)) kept = std::string(target);
  }
  std::optional<std::string> wanted_id_;
};

struct SheetEntry {
  std::string name;
  std::string relationship_id;
};

// Keeps the first sheet and the active one, not the list: a workbook part may name millions of sheets. The
// workbook view comes before the sheets in a saved workbook; one that comes after them names a tab that
// may have passed, and the part is read again with that tab known (needs_second_reading).
class WorkbookHandler : public XlsxXmlHandler {
 public:
  WorkbookHandler() = default;
  // Marks the view as seen, so the second reading keeps the tab from the first and ignores the
  // view.
  explicit WorkbookHandler(size_t known_active_tab) : active_tab(known_active_tab), seen_view_(true) {}

  void start_element(std::string_view name, std::string_view parent, const XlsxXmlAttributes& a) override {
    if (name == "workbookPr" && parent == "workbook") {
      const std::string_view v = a.get("date1904").value_or("0");
      date1904 = v == "1" || v == "true";
    } else if (name == "workbookView" && parent == "bookViews" && !seen_view_) {
      seen_view_ = true;
      const std::string_view v = a.get("activeTab").value_or("0");
      // Only leading digits are read; text that does not start with a digit leaves active_tab at
      // 0.
      std::from_chars(v.data(), v.data() + v.size(), active_tab);
      // If sheets came first, they were kept against tab 0, so the active entry may be the wrong
      // one.
      view_after_sheets_ = sheet_count > 0;
    } else if (name == "sheet" && parent == "sheets") {
      // Only sheet 0 and the sheet at active_tab are copied, so memory stays the same whatever the
      // sheet count.
      if (sheet_count == 0 || sheet_count == active_tab) {
        SheetEntry entry{std::string(a.get("name").value_or("")), std::string(a.get("id").value_or(""))};
        if (sheet_count == 0) first = entry;
        if (sheet_count == active_tab) active = std::move(entry);
      }
      ++sheet_count;
    }
  }
  void end_element(std::string_view) override {}

  // With sheets A, B, C before a view of activeTab 2, the first reading kept A as active. A second
  // reading with tab 2 keeps C. Tab 0 or an out-of-range tab needs no second reading.
  bool needs_second_reading() const { return view_after_sheets_ && active_tab != 0 && active_tab < sheet_count; }
  // An activeTab past the last sheet falls back to the first sheet.
  const SheetEntry& sheet() const { return active_tab < sheet_count ? active : first; }

  bool date1904 = false;
  size_t active_tab = 0;
  size_t sheet_count = 0;
  SheetEntry first;
  SheetEntry active;

 private:
  bool seen_view_ = false;
  bool view_after_sheets_ = false;
};

FoundTargets read_relationships(const XlsxArchive& archive, const std::string& part, Progress& progress,
                                std::optional<std::string> wanted_id = std::nullopt) {
  RelationshipsHandler handler(std::move(wanted_id));
  archive.parse(part, handler, progress, kLayoutPhase);
  return std::move(handler.found);
}

// The relationships part of `part`: "xl/workbook.xml" has "xl/_rels/workbook.xml.rels".
std::string relationships_part(const std::string& part) {
  // With no slash the part sits at the root: "workbook.xml" gives "_rels/workbook.xml.rels".
  const size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
  return folder + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

std::string workbook_part(const XlsxArchive& archive, Progress& progress) {
  if (!archive.contains(std::string(kPackageRelationships)))
    throw XlsxError("o arquivo não é uma pasta de trabalho do Excel (.xlsx): falta a parte " +
                    std::string(kPackageRelationships));
  const FoundTargets found = read_relationships(archive, std::string(kPackageRelationships), progress);
  // An empty source resolves the target from the package root.
  if (found.office_document) return resolve_target("", *found.office_document);
  throw XlsxError("o arquivo não é uma pasta de trabalho do Excel (.xlsx): a parte " +
                  std::string(kPackageRelationships) + " não indica o documento principal");
}

std::optional<std::string> resolved(const std::optional<std::string>& target, const std::string& source) {
  if (!target) return std::nullopt;
  return resolve_target(source, *target);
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
  // Uses "<=" so the last segment is read even when the path ends without a "/". Empty and "."
  // segments are dropped, and ".." removes the previous segment but never goes above the root. For
  // example, "xl/workbook.xml" with "../docProps/app.xml" gives "docProps/app.xml".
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
  // The second reading replaces the first whole; only active_tab is carried over.
  if (book.needs_second_reading()) {
    WorkbookHandler again(book.active_tab);
    archive.parse(workbook, again, progress, kLayoutPhase);
    book = std::move(again);
  }
  if (book.sheet_count == 0) throw XlsxError("a pasta de trabalho não tem nenhuma planilha");
  const SheetEntry& sheet = book.sheet();

  // The active sheet's relationship Id is asked for, along with the shared-strings and styles
  // targets, in a single pass.
  const FoundTargets found = read_relationships(archive, relationships_part(workbook), progress, sheet.relationship_id);
  WorkbookLayout layout;
  layout.sheet_name = sheet.name;
  layout.date1904 = book.date1904;
  if (found.of_id) layout.sheet_part = resolve_target(workbook, *found.of_id);
  // A missing Id, or a target that resolves to nothing (such as "" or ".."), leaves the part empty
  // and is refused.
  if (layout.sheet_part.empty())
    throw XlsxError("a planilha ativa " + text::quoted_for_box(sheet.name) + " não tem parte correspondente em " +
                    text::cut_for_box(relationships_part(workbook)));
  // Shared strings and styles stay optional and are resolved from the workbook part, like the
  // sheet.
  layout.shared_strings_part = resolved(found.shared_strings, workbook);
  layout.styles_part = resolved(found.styles, workbook);
  return layout;
}
