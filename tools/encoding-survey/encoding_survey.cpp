// Generates WINDOWS-1252 files of Brazilian records (names, streets, cities with accented letters),
// gives each one to uchardet and to ICU's charset detector, and counts the names they report and
// whether the name decodes the file back to its text. A second survey does the same for short files
// (1 to 10 lines: a few names, cities or streets, as exported from a spreadsheet) in WINDOWS-1252 and
// ISO-8859-1, and compares how our readers decode them with how they decoded them when only
// ISO-8859-1 was read with the WINDOWS-1252 table. Deterministic: the same seed gives the same files.
//
//   encoding_survey [--files N] [--short-files N] [--seed S] [--save DIR]
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/EncodingDetector.h"
#include "files/TextDecoder.h"

namespace {

// Name lists in rough order of frequency in Brazil, accented and plain as they come.
const std::vector<std::string> kFirstNames = {
    "Maria",  "José",    "Ana",      "João",    "Antônio",  "Francisco", "Carlos",    "Paulo",
    "Pedro",  "Lucas",   "Luiz",     "Marcos",  "Luís",     "Gabriel",   "Rafael",    "Francisca",
    "Daniel", "Marcelo", "Bruno",    "Eduardo", "Felipe",   "Raimundo",  "Rodrigo",   "Manoel",
    "Mateus", "André",   "Fernando", "Fábio",   "Leonardo", "Gustavo",   "Conceição", "Sebastião",
    "Márcia", "Letícia", "Cláudia",  "Sônia",   "Lúcia",    "Inês",      "Vinícius",  "Mônica"};
const std::vector<std::string> kSurnames = {
    "Silva",   "Santos",    "Oliveira", "Souza",    "Rodrigues", "Ferreira",  "Alves",      "Pereira",
    "Lima",    "Gomes",     "Costa",    "Ribeiro",  "Martins",   "Carvalho",  "Almeida",    "Lopes",
    "Soares",  "Fernandes", "Vieira",   "Barbosa",  "Rocha",     "Dias",      "Nascimento", "Andrade",
    "Moreira", "Nunes",     "Marques",  "Machado",  "Mendes",    "Freitas",   "Gonçalves",  "Araújo",
    "Simões",  "Magalhães", "Brandão",  "Assunção", "Guimarães", "Conceição", "Falcão"};
const std::vector<std::string> kStreets = {"Rua São João",
                                           "Avenida Paulista",
                                           "Rua da Conceição",
                                           "Travessa Ipiranga",
                                           "Alameda Santos",
                                           "Rua Marechal Deodoro",
                                           "Avenida Getúlio Vargas",
                                           "Rua Barão de Itapetininga",
                                           "Praça da Sé",
                                           "Rua Visconde de Inhaúma",
                                           "Avenida Brigadeiro Faria Lima",
                                           "Rua Antônio Carlos",
                                           "Rua Cônego Eugênio Leite",
                                           "Rua Tiradentes",
                                           "Avenida Afonso Pena",
                                           "Rua Padre Anchieta",
                                           "Estrada do Galeão",
                                           "Rua Amazonas",
                                           "Rua Sete de Setembro",
                                           "Rua XV de Novembro",
                                           "Avenida Brasil",
                                           "Rua Bahia",
                                           "Rua Goiás"};
// "Centro" appears twice, so pick draws it twice as often as any other district.
const std::vector<std::string> kDistricts = {
    "Jardim América", "Vila Mariana", "Boa Viagem",        "Centro", "Copacabana", "Savassi",
    "Pituba",         "Aldeota",      "Moinhos de Vento",  "Batel",  "Icaraí",     "Tambaú",
    "Ponta Verde",    "Umarizal",     "Jardim Paulistano", "Centro"};
const std::vector<std::pair<std::string, std::string>> kCities = {
    {"São Paulo", "SP"}, {"Rio de Janeiro", "RJ"}, {"Brasília", "DF"},       {"Salvador", "BA"},
    {"Fortaleza", "CE"}, {"Belo Horizonte", "MG"}, {"Manaus", "AM"},         {"Curitiba", "PR"},
    {"Recife", "PE"},    {"Goiânia", "GO"},        {"Belém", "PA"},          {"Porto Alegre", "RS"},
    {"Guarulhos", "SP"}, {"Campinas", "SP"},       {"São Luís", "MA"},       {"Maceió", "AL"},
    {"Natal", "RN"},     {"Teresina", "PI"},       {"João Pessoa", "PB"},    {"Florianópolis", "SC"},
    {"Cuiabá", "MT"},    {"Niterói", "RJ"},        {"Ribeirão Preto", "SP"}, {"Vitória", "ES"},
    {"Macapá", "AP"},    {"Maringá", "PR"},        {"Uberlândia", "MG"},     {"Petrópolis", "RJ"}};
// Five of the thirteen notes are empty, so about 5 in 13 customer records end with an empty field.
const std::vector<std::string> kNotes = {
    "pagamento à vista",  "cliente não atendeu", "endereço sem número",    "ligar após às 18h", "", "", "", "", "",
    "solicitação nº 123", "promoção de verão",   "aguardando confirmação", "ótimo atendimento"};
const std::vector<std::string> kProducts = {"Caderno 96 folhas", "Caneta azul",          "Papel A4 500 folhas",
                                            "Grampeador",        "Cartucho de tinta",    "Mouse sem fio",
                                            "Teclado ABNT2",     "Monitor 24 polegadas", "Cadeira de escritório",
                                            "Mesa em L"};
// "Pago" appears three times and "Pendente" twice among eight entries, which weights the draw.
// Only "Em análise" and "Concluído" carry accents, so each order record holds a non-ASCII letter
// with probability 2/8.
const std::vector<std::string> kStatuses = {"Pendente",  "Pago", "Cancelado", "Em análise",
                                            "Concluído", "Pago", "Pago",      "Pendente"};

// Draws a uniform index from 0 to size - 1. The list must not be empty, since size - 1 would then
// wrap around.
template <class T>
const T& pick(std::mt19937& random, const std::vector<T>& items) {
  return items[std::uniform_int_distribution<size_t>(0, items.size() - 1)(random)];
}

// Both bounds are inclusive, as uniform_int_distribution takes them.
int between(std::mt19937& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

std::string digits(std::mt19937& random, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('0' + between(random, 0, 9)));
  return s;
}

// Days stop at 28, so every day and month pair is a real date without checking month lengths. The
// format is dd/mm/yyyy, for example 07/03/2021, whose 10 characters and terminator fit in the
// 16-byte buffer.
std::string date(std::mt19937& random, int first_year, int last_year) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", between(random, 1, 28), between(random, 1, 12),
                between(random, first_year, last_year));
  return text;
}

// The decimal mark is whichever of '.' and ',' is not the delimiter. With ',' it is '.'; with ';'
// or a tab it is ',', giving for example "1234,56". The integer part has no leading zeros.
std::string money(std::mt19937& random, char delimiter) {
  return std::to_string(between(random, 0, 9999)) + (delimiter == ',' ? "." : ",") + digits(random, 2);
}

std::string person(std::mt19937& random) {
  // The surname is drawn twice on its own, so a name such as "Maria Silva Silva" can occur.
  return pick(random, kFirstNames) + " " + pick(random, kSurnames) + " " + pick(random, kSurnames);
}

// Three kinds of export, each in one of three delimiters: a customer list (accented names, streets and
// notes), a sales list (accents in cities and some products), and an order list whose only accented
// texts are a few statuses.
std::string customer(std::mt19937& random, const std::string& d) {
  const auto& [city, state] = pick(random, kCities);
  // Ten fields in the order of the kind-0 header: name, a CPF-shaped 000.000.000-00, street and
  // number, district, city, state, a phone "(DD) 9XXXX-XXXX", a birth date from 1940 to 2005, a
  // value and a note.
  return person(random) + d + digits(random, 3) + "." + digits(random, 3) + "." + digits(random, 3) + "-" +
         digits(random, 2) + d + pick(random, kStreets) + ", " + std::to_string(between(random, 1, 3999)) + d +
         pick(random, kDistricts) + d + city + d + state + d + "(" + std::to_string(between(random, 11, 99)) + ") 9" +
         digits(random, 4) + "-" + digits(random, 4) + d + date(random, 1940, 2005) + d + money(random, d[0]) + d +
         pick(random, kNotes);
}

std::string sale(std::mt19937& random, const std::string& d) {
  const auto& [city, state] = pick(random, kCities);
  // Seven fields in the order of the kind-1 header. Only the product and city can carry accents.
  return digits(random, 6) + d + date(random, 2019, 2024) + d + pick(random, kProducts) + d +
         std::to_string(between(random, 1, 50)) + d + money(random, d[0]) + d + city + d + state;
}

std::string order(std::mt19937& random, const std::string& d) {
  // Five fields in the order of the kind-2 header. The fourteen digits fill the CNPJ column
  // unformatted.
  return "PED-" + digits(random, 7) + d + digits(random, 14) + d + date(random, 2022, 2024) + d + money(random, d[0]) +
         d + pick(random, kStatuses);
}

// One file's text in UTF-8: a header and the given number of records.
std::string make_text(std::mt19937& random, int lines, int kind) {
  // Every value comes from the one generator, in this order of draws, which is what ties the files
  // to the seed. Moving or adding a draw changes every file after it.
  static const std::vector<char> kDelimiters = {';', ',', '\t'};
  const std::string d(1, pick(random, kDelimiters));
  auto header = [&](std::vector<std::string> names) {
    std::string h;
    // Joins the names with the delimiter and puts nothing before the first. For example, {"Nota",
    // "Data"} with ';' gives "Nota;Data\r\n".
    for (const auto& name : names) h += (h.empty() ? "" : d) + name;
    return h + "\r\n";
  };
  std::string text;
  if (kind == 0) {
    text =
        header({"Nome", "CPF", "Endereço", "Bairro", "Cidade", "UF", "Telefone", "Nascimento", "Valor", "Observação"});
  } else if (kind == 1) {
    text = header({"Nota", "Data", "Produto", "Quantidade", "Valor", "Cidade", "UF"});
  } else {
    // This header is plain ASCII, so the statuses are the only source of accents in an order file.
    text = header({"Pedido", "CNPJ", "Emissao", "Total", "Situacao"});
  }
  for (int i = 0; i < lines; ++i) {
    // Each record ends in "\r\n" like the header, so the text always ends with a line end.
    text += kind == 0 ? customer(random, d) : kind == 1 ? sale(random, d) : order(random, d);
    text += "\r\n";
  }
  return text;
}

std::string to_windows_1252(const std::string& utf8) {
  UErrorCode error = U_ZERO_ERROR;
  // The output is sized to the input. Each UTF-8 character takes at least one byte and each
  // WINDOWS-1252 character exactly one, so the converted text fits.
  std::string out(utf8.size(), '\0');
  const int32_t n = ucnv_convert("windows-1252", "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                 static_cast<int32_t>(utf8.size()), &error);
  // Nothing below main catches this, so a failed conversion ends the run.
  if (U_FAILURE(error)) throw std::runtime_error(std::string("ucnv_convert: ") + u_errorName(error));
  out.resize(static_cast<size_t>(n));
  return out;
}

// ICU's top match: the charset name, its language code (which may be empty) and its confidence.
struct IcuGuess {
  std::string name;
  std::string language;
  int confidence = 0;
};

// A deleter, so the detector is closed on every return, including the early one when there is no
// match.
struct DetectorCloser {
  void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};

IcuGuess icu_guess(const std::string& bytes) {
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&error));
  ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &error);
  const UCharsetMatch* match = ucsdet_detect(detector.get(), &error);
  // ICU calls do nothing once error holds a failure, so one check after the chain covers all three
  // calls. Any failure, or no match, gives "(none)" with confidence 0.
  if (U_FAILURE(error) || !match) return {"(none)", "", 0};
  // The name and language are copied into std::string here, while the detector that owns them is
  // still open.
  IcuGuess guess{ucsdet_getName(match, &error), ucsdet_getLanguage(match, &error), ucsdet_getConfidence(match, &error)};
  return guess;
}

// Whether decoding with this name, as the readers would, gives back the text.
bool decodes_back(const std::string& bytes, const std::string& name, const std::string& text) {
  // Any exception from decode_all counts as a wrong decoding instead of ending the survey.
  try {
    return TextDecoder::decode_all(bytes, name) == text;
  } catch (const std::exception&) {
    return false;
  }
}

// Per reported name: how many files, how many decoded back to their text, and the smallest and
// largest line counts among them. min_lines starts at 2^30, so the first add replaces it.
struct Tally {
  int files = 0;
  int decoded_right = 0;
  int min_lines = 1 << 30;
  int max_lines = 0;
  void add(int lines, bool right) {
    ++files;
    // The bool adds as 0 or 1.
    decoded_right += right;
    min_lines = std::min(min_lines, lines);
    max_lines = std::max(max_lines, lines);
  }
};

void print_tally(const char* title, const std::map<std::string, Tally>& tallies) {
  std::printf("\n%s\n%-34s %6s %14s %12s\n", title, "name", "files", "decodes right", "lines");
  for (const auto& [name, t] : tallies) {
    // An entry exists only once add has run on it, so the 2^30 start of min_lines is never
    // printed.
    std::printf("%-34s %6d %14d %6d-%d\n", name.c_str(), t.files, t.decoded_right, t.min_lines, t.max_lines);
  }
}

// ---- Short files

const std::vector<std::string> kShortCities = {
    "Natal",          "São Paulo",      "Belém",    "Goiânia",    "Maceió",
    "Cuiabá",         "Vitória",        "Macapá",   "Niterói",    "Florianópolis",
    "Ribeirão Preto", "Uberlândia",     "Rondônia", "Acrelândia", "Araçatuba",
    "Jundiaí",        "Paraíba do Sul", "Guarujá",  "Itajaí",     "Petrópolis",
    "Santarém",       "Ilhéus",         "Chapecó",  "Mossoró",    "Conceição do Araguaia",
    "São Gonçalo",    "Imperatriz",     "Londrina", "Açailândia", "Três Lagoas"};
// The state is drawn apart from the city, so a record may pair a city with another state's code.
const std::vector<std::string> kUfs = {"RN", "SP", "PA", "GO", "AL", "MT", "ES", "AP", "RJ", "SC", "MG", "RO", "AC"};
const std::vector<std::string> kShortStreets = {"Rua São João",
                                                "Av. Getúlio Vargas",
                                                "Rua da Conceição",
                                                "Travessa Ipê",
                                                "Praça da Sé",
                                                "Rua Cônego Eugênio Leite",
                                                "Rua Antônio Carlos",
                                                "Av. Brasil",
                                                "Rua Tiradentes",
                                                "Rua 1º de Maio",
                                                "Rua Ângelo Simões",
                                                "Alameda Jaú",
                                                "Rua Barão de Itapetininga",
                                                "Estrada do Galeão",
                                                "Rua Amazonas"};
// Texts that only WINDOWS-1252 can write (its 0x80..0x9F signs), for some records of its files.
const std::vector<std::string> kWindowsOnlyNotes = {"Centro – sala 2", "“Vila Nova”", "R$ 10 ou € 2",
                                                    "fundos – casa 3"};

// One short file's text in UTF-8: 1 to 10 lines, the first a header. In WINDOWS-1252 files one record
// in four carries a sign ISO-8859-1 lacks.
std::string make_short_text(std::mt19937& random, int lines, bool windows_signs) {
  // The line end, delimiter and kind are drawn once per file, in that order, and every record of
  // the file shares them.
  static const std::vector<std::string> kEnds = {"\n", "\r\n"};
  static const std::vector<char> kDelimiters = {',', ';', '\t'};
  const std::string end = pick(random, kEnds);
  const std::string d(1, pick(random, kDelimiters));
  const int kind = between(random, 0, 4);
  static const char* kHeaders[] = {"Nome", "Nome,Cidade", "Nome,Endereço,Cidade,UF", "Cidade,UF",
                                   "Logradouro,Bairro,Observação"};
  std::string header = kHeaders[kind];
  // Headers are written with ',' and rewritten to the file's delimiter. With ';', kind 2 becomes
  // "Nome;Endereço;Cidade;UF".
  for (char& c : header)
    if (c == ',') c = d[0];
  std::string text = header + end;
  for (int i = 1; i < lines; ++i) {
    const std::string name = pick(random, kFirstNames) + " " + pick(random, kSurnames);
    // For WINDOWS-1252 files a note is drawn for every record, whatever the kind, so the generator
    // advances the same way in each case. Only kind 4 writes the note, in its last field.
    const std::string note = windows_signs && between(random, 0, 3) == 0 ? pick(random, kWindowsOnlyNotes) : "";
    switch (kind) {
      case 0:
        text += name;
        break;
      case 1:
        text += name + d + pick(random, kShortCities);
        break;
      case 2:
        text += name + d + pick(random, kShortStreets) + " " + std::to_string(between(random, 1, 999)) + d +
                pick(random, kShortCities) + d + pick(random, kUfs);
        break;
      case 3:
        text += pick(random, kShortCities) + d + pick(random, kUfs);
        break;
      default:
        // A record without a note still ends with the delimiter, which leaves an empty third
        // field.
        text += pick(random, kShortStreets) + d + pick(random, kDistricts) + d + note;
        break;
    }
    text += end;
  }
  return text;
}

std::string encode(const std::string& utf8, const char* encoding) {
  UErrorCode error = U_ZERO_ERROR;
  // Sized as in to_windows_1252. Both target encodings here write one byte per character, so the
  // result fits in the input's length.
  std::string out(utf8.size(), '\0');
  const int32_t n = ucnv_convert(encoding, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                                 static_cast<int32_t>(utf8.size()), &error);
  if (U_FAILURE(error)) throw std::runtime_error(std::string("ucnv_convert: ") + u_errorName(error));
  out.resize(static_cast<size_t>(n));
  return out;
}

// The text as the readers decoded it before short files were surveyed: with the detector's name itself,
// save ISO-8859-1, read with the WINDOWS-1252 table. Empty when ICU has no such converter.
std::string decoded_before(const std::string& bytes, const std::string& encoding) {
  // ISO-8859-1 is read with the windows-1252 table, to repeat the earlier reading. Any other name
  // goes to ICU as given.
  const std::string name = encoding == "ISO-8859-1" ? "windows-1252" : encoding;
  UErrorCode error = U_ZERO_ERROR;
  // Each input byte yields at most one character of at most four UTF-8 bytes, so four bytes per
  // input byte, plus a little slack, always suffice.
  std::string out(bytes.size() * 4 + 4, '\0');
  const int32_t n = ucnv_convert("UTF-8", name.c_str(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                                 static_cast<int32_t>(bytes.size()), &error);
  // An unknown name or a failed conversion gives an empty string. That never equals a generated
  // text, since every text has a header.
  if (U_FAILURE(error)) return "";
  out.resize(static_cast<size_t>(n));
  return out;
}

// The first line of `shown` that differs from the same line of `text`, without its line end.
std::string first_wrong_line(const std::string& shown, const std::string& text) {
  size_t a = 0, b = 0;
  while (a < shown.size() && b < text.size()) {
    // find returns npos on a last line with no '\n', and min clamps that to the size.
    const size_t end_a = std::min(shown.find('\n', a), shown.size());
    const size_t end_b = std::min(text.find('\n', b), text.size());
    std::string line = shown.substr(a, end_a - a);
    // The comparison keeps any '\r'; only the returned line loses it.
    if (line != text.substr(b, end_b - b)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // Each text keeps its own position, because a wrongly decoded line can differ in byte length
    // from the right one.
    a = end_a + 1;
    b = end_b + 1;
  }
  // Empty when every compared line matches, as when one text is a prefix of the other.
  return "";
}

// Per uchardet name within one encoding set: the file count, how many the earlier reading decoded
// right, how many the current readers do, and one example.
struct ShortTally {
  int files = 0;
  int right_before = 0;
  int right_after = 0;
  std::string example;  // a record decoded wrongly before, as it was then shown
};

void short_survey(int files, unsigned seed, const std::string& save_dir) {
  std::mt19937 random(seed);
  // Index 0 holds the WINDOWS-1252 files and index 1 the ISO-8859-1 ones, matching kEncodings.
  std::map<std::string, ShortTally> tallies[2];
  static const char* kEncodings[] = {"WINDOWS-1252", "ISO-8859-1"};
  for (int f = 0; f < files; ++f) {
    // The sets alternate: even f is WINDOWS-1252, odd f is ISO-8859-1.
    const int set = f % 2;
    // Line counts cycle from 1 to 10 across pairs of files: f = 0 and 1 give 1 line, f = 2 and 3
    // give 2, f = 18 and 19 give 10, and f = 20 starts again at 1.
    const int lines = 1 + (f / 2) % 10;
    // The file the text-file issue was filed with comes first in the ISO-8859-1 set.
    const std::string text = f == 1 ? "Nome,Cidade\nJosé,Natal\n" : make_short_text(random, lines, set == 0);
    // ISO-8859-1 texts carry no Windows-only notes, so every character they hold has an ISO-8859-1
    // byte.
    const std::string bytes = encode(text, set == 0 ? "windows-1252" : "ISO-8859-1");
    if (!save_dir.empty()) {
      // Called for every file; once the folder exists, create_directories leaves it as it is.
      std::filesystem::create_directories(save_dir);
      std::ofstream(std::filesystem::path(save_dir) / ("curto_" + std::to_string(f) + ".csv"), std::ios::binary)
          << bytes;
    }
    const EncodingDetector detector = EncodingDetector::over(bytes);
    // An empty detector name is shown as "(none)", so those files still get a row.
    const std::string name = detector.detector_name().empty() ? "(none)" : detector.detector_name();
    ShortTally& t = tallies[set][name];
    ++t.files;
    // The earlier and the current reading use the same detected encoding; only the way it is
    // decoded differs.
    const bool before = decoded_before(bytes, detector.encoding()) == text;
    t.right_before += before;
    t.right_after += decodes_back(bytes, detector.encoding(), text);
    // Only the first wrong file for each name is kept as the example.
    if (!before && t.example.empty()) {
      const std::string shown = decoded_before(bytes, detector.encoding());
      t.example = shown.empty() ? "(no decoder: the read failed)" : first_wrong_line(shown, text);
    }
  }
  std::printf(
      "\n%d short files (1 to 10 lines), half WINDOWS-1252 and half ISO-8859-1, seed %u; \"right\": the\n"
      "name, read as our readers read it (before: only ISO-8859-1 with the WINDOWS-1252 table), gives back\n"
      "the text\n",
      files, seed);
  for (int set = 0; set < 2; ++set) {
    std::printf("\n== short files in %s ==\n%-22s %6s %13s %12s  %s\n", kEncodings[set], "uchardet", "files",
                "right before", "right after", "first record read wrongly before");
    for (const auto& [name, t] : tallies[set])
      std::printf("%-22s %6d %13d %12d  %s\n", name.c_str(), t.files, t.right_before, t.right_after, t.example.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  int files = 200;
  int short_files = 400;
  unsigned seed = 2024;
  std::string save_dir;
  // Options are read in pairs. An unknown option is skipped together with the word after it, and a
  // last option with no value is ignored. atoi gives 0 for text that is not a number.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--files")
      files = std::atoi(argv[i + 1]);
    else if (option == "--short-files")
      short_files = std::atoi(argv[i + 1]);
    else if (option == "--seed")
      seed = static_cast<unsigned>(std::atoll(argv[i + 1]));
    else if (option == "--save")
      save_dir = argv[i + 1];
  }
  // Generator for the long survey. short_survey seeds its own from the same seed, so its files do
  // not depend on --files.
  std::mt19937 random(seed);
  // Indexed by kind: 0 for customers, 1 for sales, 2 for orders.
  std::map<std::string, Tally> by_uchardet[3], by_icu[3];
  for (int f = 0; f < files; ++f) {
    // Line counts spread evenly on a log scale from 5 to 5,000, so short files are well represented.
    const int lines = static_cast<int>(std::lround(5.0 * std::pow(1000.0, f / double(files - 1))));
    // Kinds cycle with f, so each kind gets every third line count along the scale.
    const int kind = f % 3;
    const std::string text = make_text(random, lines, kind);
    const std::string bytes = to_windows_1252(text);
    if (!save_dir.empty()) {
      std::filesystem::create_directories(save_dir);
      std::ofstream(std::filesystem::path(save_dir) / ("clientes_" + std::to_string(f) + ".csv"), std::ios::binary)
          << bytes;
    }
    const EncodingDetector detector = EncodingDetector::over(bytes);
    const std::string uchardet_name = detector.detector_name().empty() ? "(none)" : detector.detector_name();
    // The tally is keyed by uchardet's own name, but the name judged by the decoder is the
    // detector's chosen encoding.
    by_uchardet[kind][uchardet_name].add(lines, decodes_back(bytes, detector.encoding(), text));
    const IcuGuess icu = icu_guess(bytes);
    // ICU's rows are keyed by name and language together, so one charset reported with two
    // languages gets two rows. Its name is judged by the same TextDecoder.
    by_icu[kind][icu.name + " (" + icu.language + ")"].add(lines, decodes_back(bytes, icu.name, text));
  }
  std::printf(
      "%d WINDOWS-1252 files, seed %u; \"decodes right\": the name, read as our readers read it, "
      "gives back the text\n",
      files, seed);
  for (int kind = 0; kind < 3; ++kind) {
    // Same order as the kind index of the tallies.
    static const char* kKinds[] = {"customer lists", "sales lists", "order lists"};
    std::printf("\n== %s ==\n", kKinds[kind]);
    print_tally("uchardet", by_uchardet[kind]);
    print_tally("ICU ucsdet, top match (language)", by_icu[kind]);
  }
  // Printed after the long survey. It re-seeds its own generator, so it draws the same files
  // however many long files were made.
  short_survey(short_files, seed, save_dir);
  return 0;
}
