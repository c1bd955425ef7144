// The two routes to CSV agree: glowtab -X writes the run's exact numbers,
// glowtab-tables reads the stored text. Over a table of runs of the sample and
// of generated frames, every file has the same header and rows, and every
// field is the same text, or a number of the text that the exact value rounds
// to (within one unit of the text's last digit).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "tables_util.h"

namespace {

using tables_test::sibling;

const char* const kFiles[] = {"_tiles.csv",  "_histogram.csv", "_darkstrip_histogram.csv", "_percentiles.csv",
                              "_light.csv", "_summary.csv",   "_run.csv"};

// The unit of the last digit of a number's text ("-3.62E-4": 1E-6), or 0
// for a text that is not a number.
double lastDigitUnit(const std::string& t) {
  char* end = nullptr;
  std::strtod(t.c_str(), &end);
  if (t.empty() || end != t.c_str() + t.size()) return 0.0;
  const std::size_t e = t.find('E');
  const std::string mantissa = t.substr(0, e);
  const std::size_t point = mantissa.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(mantissa.size() - point - 1);
  const int exponent = e == std::string::npos ? 0 : std::atoi(t.c_str() + e + 1);
  return std::pow(10.0, exponent - decimals);
}

// The field of the text route against the exact one.
bool agrees(const std::string& text, const std::string& exact) {
  if (text == exact) return true;
  const double unit = lastDigitUnit(text);
  if (unit == 0.0 || lastDigitUnit(exact) == 0.0) return false;
  return std::fabs(std::strtod(exact.c_str(), nullptr) - std::strtod(text.c_str(), nullptr)) <= unit * 1.0000001;
}

void expectSameTables(const std::string& dir, const std::string& label) {
  for (const char* f : kFiles) {
    SCOPED_TRACE(label + f);
    const auto text = e2e::lines(e2e::readFile(dir + "/text" + f));
    const auto exact = e2e::lines(e2e::readFile(dir + "/exact" + f));
    ASSERT_EQ(text.size(), exact.size());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text[0], exact[0]);
    for (std::size_t i = 1; i < text.size(); ++i) {
      const auto a = e2e::splitAt(text[i], ','), b = e2e::splitAt(exact[i], ',');
      ASSERT_EQ(a.size(), b.size()) << text[i] << "\n" << exact[i];
      for (std::size_t k = 0; k < a.size(); ++k)
        EXPECT_TRUE(agrees(a[k], b[k])) << "row " << i << " column " << k << ": " << a[k] << " vs " << b[k];
    }
  }
}

// Runs glowtab with -Xexact and converts its text with glowtab-tables -p text.
void bothRoutes(const std::string& dir, std::vector<std::string> args, const std::string& label) {
  args.push_back("-Xexact");
  const auto g = e2e::runGlowtab(args, dir);
  ASSERT_EQ(g.status, 0) << g.out.substr(0, 300);
  e2e::writeFile(dir + "/out.txt", g.out);
  const auto r = e2e::runProgram(GLOWTAB_TABLES_BINARY, {"-p", "text", "out.txt"}, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  expectSameTables(dir, label);
}

TEST(Routes, SampleRuns) {
  const std::string dir = e2e::makeTempDir();
  ASSERT_EQ(e2e::runProgram(sibling("make_sample"), {}, dir).status, 0);
  // A speed beyond 16 bits, as today's cameras give.
  std::string info = e2e::readFile(dir + "/night.txt");
  const std::size_t iso = info.find("ISO equiv.   : 400");
  ASSERT_NE(iso, std::string::npos);
  e2e::writeFile(dir + "/fast.txt", info.replace(iso, 18, "ISO equiv.   : 102400"));
  const std::vector<std::vector<std::string>> options = {
      {"-Ifast.txt", "-D", "dark.pgm", "-O4095"},
      {"-Inight.txt", "-D", "dark.pgm", "-O4095", "-T0.001"}, {"-Inight.txt", "-D", "dark.pgm", "-O4095", "-T0.56"},
      {"-Inight.txt", "-D", "dark.pgm", "-O4095", "-T5"},     {"-Inight.txt", "-D", "dark.pgm", "-O4095"},
      {"-Inight.txt", "-D", "dark.pgm", "-O4095", "-T10000"}, {"-Inight.txt", "-O4095", "-CYCGM"},
      {"-Inight.txt", "-O4095", "-C3412"},                    {"-Inight.txt", "-O4095", "-G", "-L0.001", "-U1"},
      {"-Inight.txt", "-O4095", "-FT", "-R"},                 {"-O4095", "-S", "40:20"},
  };
  for (const auto& o : options) {
    std::vector<std::string> args = {"night.pgm", "-nr"};
    args.insert(args.end(), o.begin(), o.end());
    std::string label;
    for (const auto& a : o) label += a + " ";
    bothRoutes(dir, args, label);
  }
}

// Values above 15862 and histogram counts of 7 digits that touch 5-digit values.
TEST(Routes, TallFrameAboveTheTop) {
  const std::string dir = e2e::makeTempDir();
  e2e::writeFile(dir + "/tall.pgm", e2e::pgmCells(720, 16383, 65535, [](int x, int y, unsigned v[4]) {
                   v[0] = v[1] = v[2] = v[3] = y < 8191 ? (x % 2 ? 20000 : 15862) : 12345;
                 }));
  bothRoutes(dir, {"tall.pgm", "-nr", "-O65535", "-S32:512"}, "tall");
}

}  // namespace

namespace {

// Camera raw files read whole: their Bayer layout sets the colours' cell
// positions (BGGR for the Nikon D1) unless -C gives them, and the histogram
// columns of the text are the positions.
TEST(Routes, CameraRawFiles) {
  const std::string data = GLOWTAB_DATA_DIR;
  const std::string dir = e2e::makeTempDir();
  for (const auto& [file, options] :
       {std::pair{std::string("raw-more/nikon-d1.nef"), std::vector<std::string>{}},
        std::pair{std::string("raw-more/nikon-d1.nef"), std::vector<std::string>{"-C2143"}},
        std::pair{std::string("raw-more/canon-eos-d30.crw"), std::vector<std::string>{"-S64"}}}) {
    if (!e2e::fileExists(data + "/" + file)) SKIP_FOR_MISSING("the real camera files are not in " + data);
    const std::string name = file.substr(file.find('/') + 1);
    std::filesystem::copy_file(data + "/" + file, dir + "/" + name, std::filesystem::copy_options::skip_existing);
    std::vector<std::string> args = {name, "-nr"};
    args.insert(args.end(), options.begin(), options.end());
    bothRoutes(dir, args, name);
  }
}

}  // namespace
