// A client's text in a box: the password masked, line breaks folded, cut after kMaxMessageChars characters,
// printable; on its own and in the structure reader's and the importer's connection boxes.
#include "db/client_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "common/Rows.h"
#include "db/DatabaseInspector.h"
#include "db/TextToDatabase.h"
#include "tests/support/RecordingMessages.h"

namespace {

size_t code_points(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

struct TextCase {
  const char* name;
  std::string connection_text;
  std::string message;
  std::string shown;
};

void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class ShownClientText : public testing::TestWithParam<TextCase> {};

TEST_P(ShownClientText, MasksFoldsAndCuts) {
  const TextCase& c = GetParam();
  EXPECT_EQ(shown_client_text(SecretMask(DatabaseKind::kPostgres, c.connection_text), c.message), c.shown);
}

const std::string kText = "mmb:segredo@127.0.0.1/db";
const std::string kLong(kMaxMessageChars + 5, 'x');

INSTANTIATE_TEST_SUITE_P(
    Cases, ShownClientText,
    testing::Values(
        TextCase{"masked", kText, "falhou: segredo", "falhou: ****"},
        TextCase{"folded", kText, "ERRO:  um\nDETALHE: dois\r\n", "ERRO:  um DETALHE: dois"},
        TextCase{"cut by characters, not bytes", kText, std::string(kMaxMessageChars - 1, 'x') + "çãé",
                 std::string(kMaxMessageChars - 1, 'x') + "ç…"},
        TextCase{"exactly as long as allowed", kText, std::string(kMaxMessageChars, 'x'),
                 std::string(kMaxMessageChars, 'x')},
        TextCase{"controls and malformed bytes replaced", kText, "a\033[2Jb\007\377c\td", "a\uFFFD[2Jb\uFFFD\uFFFDc d"},
        TextCase{"direction controls and zero-width characters shown", kText,
                 "relation \"re\u202Elt\" does not exist \u2066x\u2069\u200B",
                 "relation \"re<U+202E>lt\" does not exist <U+2066>x<U+2069><U+200B>"},
        TextCase{"all three", kText, "a\nsegredo\n" + kLong, "a **** " + kLong.substr(0, kMaxMessageChars - 7) + "…"}),
    [](const testing::TestParamInfo<TextCase>& info) {
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Our URL parser quotes an option without '=' whole: here one that holds line breaks, the password and more
// than kMaxMessageChars characters.
const std::string kHostile = "postgresql://mmb:segredo@127.0.0.1/db?linha1\nsegredo\r\nlinha2" + kLong;
const std::string kHostileSaid = "URL de banco de dados inválida: a opção \"linha1 **** linha2" + kLong;

struct BoxCase {
  const char* name;
  std::function<void(RecordingMessages&)> run;
  std::string prefix;
};

void PrintTo(const BoxCase& c, std::ostream* out) { *out << c.name; }

class ClientTextInBoxes : public testing::TestWithParam<BoxCase> {};

TEST_P(ClientTextInBoxes, ShowTheOneForm) {
  RecordingMessages messages;
  GetParam().run(messages);
  ASSERT_EQ(messages.boxes.size(), 1u);
  const std::string& text = messages.boxes[0].text;
  ASSERT_TRUE(text.starts_with(GetParam().prefix)) << text;
  const std::string said = text.substr(GetParam().prefix.size());
  EXPECT_EQ(code_points(said), kMaxMessageChars + 1) << said;
  EXPECT_EQ(said, kHostileSaid.substr(0, said.size() - std::string("…").size()) + "…");
}

INSTANTIATE_TEST_SUITE_P(Boxes, ClientTextInBoxes,
                         testing::Values(BoxCase{"structure",
                                                 [](RecordingMessages& messages) {
                                                   DatabaseInspector inspector(kHostile, messages);
                                                   EXPECT_TRUE(inspector.get_table_structure().empty());
                                                 },
                                                 "Erro ao acessar o banco de dados: "},
                                         BoxCase{"connect",
                                                 [](RecordingMessages& messages) {
                                                   TextToDatabase importer(kHostile, messages);
                                                   const Rows rows = Rows::from_cells({{"1"}});
                                                   EXPECT_FALSE(importer.insert_data("t", {{"a", 0}}, &rows, true));
                                                 },
                                                 "Erro ao conectar no banco PostgreSQL: "}),
                         [](const testing::TestParamInfo<BoxCase>& info) { return std::string(info.param.name); });

}  // namespace
