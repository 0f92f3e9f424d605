// The password the user typed never reaches a box: the structure reader's, the importer's connection and
// import boxes and the summary's error lines, each fed by a client text that does repeat the password
// (our URL parser on a text it cannot take apart, and the servers' own messages about a value).
#include <gtest/gtest.h>

#include <string>

#include "db/DatabaseInspector.h"
#include "db/TextToDatabase.h"
#include "tests/db/server_fixtures.h"
#include "tests/db/PgSchema.h"
#include "tests/db/MariaDbDatabase.h"
#include "tests/support/RecordingMessages.h"

namespace {

// '?' must be encoded in a password; unencoded it ends the URL's main part and the parser quotes the
// rest, "defgh" included, as an option that has no '='.
const std::string kUnparsable = "postgresql://mmb:abc?defgh@127.0.0.1/db";
const std::string kUnparsableSaid =
    "URL de banco de dados inválida: a opção \"****@127.0.0.1/db\" não tem a forma nome=valor";

void expect_no_password(const std::vector<RecordedBox>& boxes, const std::string& password) {
  for (const RecordedBox& box : boxes) {
    EXPECT_EQ(box.text.find(password), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("****"), std::string::npos) << "nothing was masked: " << box.text;
    EXPECT_EQ(box.details.find(password), std::string::npos) << box.details;
  }
}

TEST(PasswordMask, StructureReaderBoxHidesTheRepeatedPassword) {
  RecordingMessages messages;
  DatabaseInspector inspector(kUnparsable, messages);
  EXPECT_TRUE(inspector.get_table_structure().empty());
  EXPECT_EQ(messages.boxes,
            (std::vector<RecordedBox>{{"Erro", "Erro ao acessar o banco de dados: " + kUnparsableSaid}}));
}

TEST(PasswordMask, ImporterConnectionBoxHidesTheRepeatedPassword) {
  RecordingMessages messages;
  TextToDatabase importer(kUnparsable, messages);
  const Rows rows = Rows::from_cells({{"1"}});
  EXPECT_FALSE(importer.insert_data("t", {{"a", 0}}, &rows, true));
  EXPECT_EQ(messages.boxes,
            (std::vector<RecordedBox>{{"Erro", "Erro ao conectar no banco PostgreSQL: " + kUnparsableSaid}}));
}

// The servers quote a value they cannot convert, so a cell that holds the password shows it in the row's
// line; the line must show the mask. The text gives the password percent-encoded ("Teste%23123").
TEST(PasswordMask, RowLinesHideThePasswordTheServerQuotes) {
  PgSchema pg;
  MariaDbDatabase my;
  pg.execute("CREATE TABLE t (n INTEGER)");
  my.execute("CREATE TABLE t (n INTEGER)");
  struct Case {
    std::string text, password, kind;
  } cases[] = {
      {pg.tail(), postgres_server().password, "PostgreSQL"},
      {my.tail(), mariadb_server().password, "MySQL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_NE(c.text.find(percent_encode(c.password)), std::string::npos) << "the text must hold the password";
    RecordingMessages messages;
    TextToDatabase importer(c.text, messages);
    ASSERT_EQ(display_name(importer.db_type), c.kind);
    const Rows rows = Rows::from_cells({{"7"}, {c.password}});
    EXPECT_TRUE(importer.insert_data("t", {{"n", 0}}, &rows, true));
    ASSERT_EQ(messages.boxes.size(), 1u);
    EXPECT_NE(messages.boxes[0].text.find("Linhas com erro: 1\nLinha 3: "), std::string::npos)
        << messages.boxes[0].text;
    EXPECT_NE(messages.boxes[0].details.find("****"), std::string::npos) << messages.boxes[0].details;
    expect_no_password(messages.boxes, c.password);
  }
}

// A deferred unique key fails at the commit and PostgreSQL's detail quotes the key: the import's own box.
TEST(PasswordMask, ImportBoxHidesThePasswordTheServerQuotesAtCommit) {
  PgSchema pg;
  pg.execute("CREATE TABLE t (k TEXT, CONSTRAINT unico UNIQUE (k) DEFERRABLE INITIALLY DEFERRED)");
  const std::string password = postgres_server().password;
  RecordingMessages messages;
  TextToDatabase importer(pg.tail(), messages);
  const Rows rows = Rows::from_cells({{password}, {password}});
  EXPECT_FALSE(importer.insert_data("t", {{"k", 0}}, &rows, true));
  ASSERT_EQ(messages.boxes.size(), 1u);
  EXPECT_EQ(messages.boxes[0].text.rfind("Erro ao importar dados: ", 0), 0u) << messages.boxes[0].text;
  EXPECT_NE(messages.boxes[0].text.find("(k)=(****)"), std::string::npos) << messages.boxes[0].text;
  expect_no_password(messages.boxes, password);
}

}  // namespace
