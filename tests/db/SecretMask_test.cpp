// The password mask on its own: which texts hold a password, each form that is hidden, and what stays.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/SecretMask.h"

namespace {

struct MaskCase {
  const char* name;
  std::optional<DatabaseKind> db_type;  // nullopt: a kind not known
  std::string connection_text, message, expected;
};

void PrintTo(const MaskCase& c, std::ostream* out) { *out << c.name; }

class SecretMaskCases : public ::testing::TestWithParam<MaskCase> {};

TEST_P(SecretMaskCases, HidesEveryFormOfThePassword) {
  const MaskCase& c = GetParam();
  EXPECT_EQ(SecretMask(c.db_type, c.connection_text).mask(c.message), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, SecretMaskCases,
    ::testing::Values(
        MaskCase{"Decoded", DatabaseKind::kPostgres, "mmb:Teste%23123@127.0.0.1:5432/db", "Key (k)=(Teste#123) exists",
                 "Key (k)=(****) exists"},
        MaskCase{"AsWritten", DatabaseKind::kMysql, "mmb:Teste%23123@host/db", "texto mmb:Teste%23123@host",
                 "texto mmb:****@host"},
        MaskCase{"PercentEncodedOfARawPassword", DatabaseKind::kPostgres, "u:a b#c@h/d", "a%20b%23c and a b#c",
                 "**** and ****"},
        MaskCase{"OdbcBracedValue", DatabaseKind::kSqlServer, "u:a%3Bb%7Dc@dsn", "PWD={a;b}}c};UID=u",
                 "PWD=****;UID=u"},
        MaskCase{"EveryOccurrence", DatabaseKind::kPostgres, "u:segredo@h/d", "segredo, segredo e segredo",
                 "****, **** e ****"},
        MaskCase{"WholeUrlOfTheOracleKind", DatabaseKind::kOracle, "oracle://u:segredo@dsn", "erro: segredo",
                 "erro: ****"},
        MaskCase{"AtSignsInThePassword", DatabaseKind::kPostgres, "u:a@b@c@host/db", "'a@b@c'", "'****'"},
        MaskCase{"PasswordOption", DatabaseKind::kPostgres, "h/db?user=u&password=opcao%21", "opcao! e opcao%21",
                 "**** e ****"},
        MaskCase{"PwdOptionOfOdbcAnyCase", DatabaseKind::kSqlServer, "dsn_x?PwD=segredo", "segredo", "****"},
        // '?' ends the URL's main part, so these texts do not parse and the parser repeats the pieces.
        MaskCase{"UnencodedQuestionMark", DatabaseKind::kPostgres, "postgresql://mmb:abc?defgh@127.0.0.1/db",
                 "a opção \"defgh@127.0.0.1/db\" não tem a forma nome=valor",
                 "a opção \"****@127.0.0.1/db\" não tem a forma nome=valor"},
        MaskCase{"PiecesBetweenQuestionMarkAndEquals", DatabaseKind::kMysql, "mmb:abc?def=ghi@h/db",
                 "porta \"abc\"; def=ghi", "porta \"****\"; ****=****"},
        MaskCase{"ShortPasswordIsNoPartOfAWord", DatabaseKind::kPostgres, "u:p@h/db", "port p, \"p\" accepting p",
                 "port ****, \"****\" accepting ****"},
        MaskCase{"WordEdgesOnlyWhereThePasswordHasThem", DatabaseKind::kPostgres, "u:%23abc@h/db", "x#abc #abcd #abc.",
                 "x**** #abcd ****."},
        MaskCase{"NonAsciiLettersAreWordBytes", DatabaseKind::kMysql, "u:senha@h/db", "senhação senha",
                 "senhação ****"},
        MaskCase{"UnknownKindIsSearched", std::nullopt, "u:segredo@h", "segredo", "****"},
        MaskCase{"SqlitePathHoldsNoPassword", DatabaseKind::kSqlite, "/dados/u:segredo@h.db", "segredo", "segredo"},
        MaskCase{"NoUserPart", DatabaseKind::kPostgres, "127.0.0.1:5432/segredo", "segredo", "segredo"},
        MaskCase{"UserWithoutPassword", DatabaseKind::kMysql, "segredo@host/db", "segredo", "segredo"},
        // libpq's list of hosts, and one that does not parse (an empty host in the list).
        MaskCase{"SeveralHosts", DatabaseKind::kPostgres, "postgresql://u:a,b@h1:5432,[::1]:5433/db",
                 "password a,b for h1", "password **** for h1"},
        MaskCase{"UnparsableListOfHosts", DatabaseKind::kPostgres, "u:segredo@h1,,h2/db", "erro segredo", "erro ****"},
        MaskCase{"EmptyPassword", DatabaseKind::kPostgres, "u:@host/db", "Access denied", "Access denied"}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

TEST(SecretMask, LongerFormIsHiddenWholeBeforeAShorterOne) {
  // The decoded "a%b" is a part of the written "a%25b"; the written form goes first, leaving no "25b".
  EXPECT_EQ(SecretMask(DatabaseKind::kPostgres, "u:a%25b@h/db").mask("x a%25b y a%b"), "x **** y ****");
}

TEST(SecretMask, DefaultMasksNothing) { EXPECT_EQ(SecretMask().mask("segredo"), "segredo"); }

}  // namespace
