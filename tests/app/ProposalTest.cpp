// The proposal rules, the option texts and the field mapping rule, without a window.
#include <QTest>

#include "AppTests.h"
#include "app/MappingProposals.h"

namespace {

std::vector<std::string> split(const QString& joined) {
  std::vector<std::string> out;
  for (const QString& part : joined.split(QLatin1Char('|'))) out.push_back(part.toStdString());
  return out;
}

}  // namespace

class ProposalTest : public QObject {
  Q_OBJECT

 private slots:
  void proposal_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("headers");  // joined by "|"
    QTest::addColumn<QString>("expected");
    QTest::newRow("exact") << "Nome" << "Cidade|Nome" << "1: Nome";
    QTest::newRow("lower-case, first in file order") << "Nome" << "nome|NOME" << "0: nome";
    QTest::newRow("exact among case variants") << "nome" << "nome|NOME" << "0: nome";
    QTest::newRow("exact before an earlier lower-case match") << "NOME" << "nome|NOME" << "1: NOME";
    QTest::newRow("no match") << "saldo" << "nome|cidade" << "(Ignorar)";
    QTest::newRow("no trimming") << "nome" << " nome|nome |NOME " << "(Ignorar)";
    QTest::newRow("sharp s is not folded to ss") << "straße" << "STRASSE" << "(Ignorar)";
    QTest::newRow("sharp s against itself upper") << "STRAßE" << "straße" << "0: straße";
    // U+0130 lowers to i + U+0307 under the full mapping, not to a plain i.
    QTest::newRow("dotted I, full mapping") << "i\u0307d" << "İD" << "0: İD";
    QTest::newRow("dotted I is not a plain i") << "id" << "İD" << "(Ignorar)";
    QTest::newRow("final sigma matches ς") << "οδος" << "ΟΔΟΣ" << "0: ΟΔΟΣ";
    QTest::newRow("final sigma, not σ") << "οδοσ" << "ΟΔΟΣ" << "(Ignorar)";
    QTest::newRow("é precomposed vs decomposed") << "café" << "cafe\u0301|CAFE\u0301" << "(Ignorar)";
    QTest::newRow("duplicate headers: first wins") << "cidade" << "Cidade|cidade|cidade" << "1: cidade";
    QTest::newRow("duplicate headers, lower-case") << "CIDADE" << "x|Cidade|cidade" << "1: Cidade";
    QTest::newRow("empty header") << "" << "a|" << "1: ";
    QTest::newRow("header with a colon") << "hora:min" << "a|b|HORA:MIN" << "2: HORA:MIN";
  }

  void proposal() {
    QFETCH(QString, column);
    QFETCH(QString, headers);
    QFETCH(QString, expected);
    const auto header_list = split(headers);
    const MappingProposer proposer(header_list);
    QCOMPARE(QString::fromStdString(proposer.proposal(column.toStdString())), expected);
  }

  void options_list_has_ignore_first_then_every_header() {
    const std::vector<std::string> headers = {"Nome", "", "a:b", "Nome"};
    QCOMPARE(options_list(headers), (std::vector<std::string>{"(Ignorar)", "0: Nome", "1: ", "2: a:b", "3: Nome"}));
    QCOMPARE(options_list({}), std::vector<std::string>{"(Ignorar)"});
  }

  void choice_index_reads_the_number_before_the_first_colon_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("index");  // -1 for none
    QTest::newRow("plain") << "0: Nome" << 0;
    QTest::newRow("more digits") << "12: x" << 12;
    QTest::newRow("empty header") << "3: " << 3;
    QTest::newRow("colon in the header") << "4: 10:30" << 4;
    QTest::newRow("header that looks like an option") << "5: 7: x" << 5;
    QTest::newRow("ignore") << "(Ignorar)" << -1;
  }

  void choice_index_reads_the_number_before_the_first_colon() {
    QFETCH(QString, choice);
    QFETCH(int, index);
    const auto got = choice_index(choice.toStdString());
    QCOMPARE(got ? static_cast<int>(*got) : -1, index);
    QCOMPARE(static_cast<int>(choice_row(choice.toStdString())), index + 1);
  }

  void field_mapping_skips_ignore_and_keeps_order() {
    const std::vector<std::pair<std::string, std::string>> choices = {
        {"id", "(Ignorar)"}, {"nome", "2: Nome"}, {"hora", "0: 10:30"}, {"vazio", "1: "}, {"resto", "(Ignorar)"}};
    QCOMPARE(field_mapping_from(choices), (FieldMapping{{"nome", 2}, {"hora", 0}, {"vazio", 1}}));
    QCOMPARE(field_mapping_from({{"a", "(Ignorar)"}}), FieldMapping{});
  }
};

std::unique_ptr<QObject> make_proposal_test() { return std::make_unique<ProposalTest>(); }

#include "ProposalTest.moc"
