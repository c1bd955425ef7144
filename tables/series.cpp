/*
 * Turns each input into one row of summary fields, then sorts the rows and writes them as a single
 * CSV table. addToSeries picks the reader by the text's first characters: a run summary is split
 * and checked against the known headers, other text goes through the reader of glowtab outputs and
 * the same fields are built from its results. The rows gather in the caller's Series, and
 * seriesText covers those added before it: it checks that their colour systems agree and orders
 * them with compareNames.
 */
#include "series.h"

#include <algorithm>

#include "csv_files.h"
#include "results.h"

namespace tables {

namespace {

const std::array<std::string, 4> kRgb{"R", "G1", "G2", "B"}, kYcgm{"Y", "C", "G", "M"};
// The average columns of a run summary.
constexpr std::size_t kFirstAverage = 17;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The rank of a character outside digit runs: the end first, then "~",
// letters, and every other character after them.
int rank(std::string_view s, std::size_t i) {
  if (i >= s.size()) return 0;
  const auto c = static_cast<unsigned char>(s[i]);
  if (isDigit(s[i])) return 0;
  if (isLetter(s[i])) return c;
  if (c == '~') return -1;
  // The 256 lifts these characters above the letters: "_" (95) ranks 351, after "z" at 122.
  return c + 256;
}

int compareVersions(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    // A digit and the end both rank 0 and no other character does, so equal ranks here mean the
    // same character on both sides, and neither index can run past its end.
    while ((i < a.size() && !isDigit(a[i])) || (j < b.size() && !isDigit(b[j]))) {
      const int ra = rank(a, i), rb = rank(b, j);
      if (ra != rb) return ra - rb;
      ++i, ++j;
    }
    while (i < a.size() && a[i] == '0') ++i;
    while (j < b.size() && b[j] == '0') ++j;
    // With the leading zeros gone, the longer run is the larger number, and the first differing
    // digit decides only between runs of equal length; no number is formed that could overflow.
    // For 2 against 10, first becomes 1, but 10 has a digit left over and the result is -1.
    int first = 0;
    while (i < a.size() && j < b.size() && isDigit(a[i]) && isDigit(b[j])) {
      if (first == 0) first = a[i] - b[j];
      ++i, ++j;
    }
    if (i < a.size() && isDigit(a[i])) return 1;
    if (j < b.size() && isDigit(b[j])) return -1;
    if (first != 0) return first;
  }
  return 0;
}

// The length of the name without its suffix: trailing parts of a point, a
// letter or "~", then letters, digits or "~".
std::size_t withoutSuffix(std::string_view s) {
  std::size_t end = s.size(), keep = s.size();
  while (end > 0) {
    std::size_t start = end;
    while (start > 0 && (isLetter(s[start - 1]) || isDigit(s[start - 1]) || s[start - 1] == '~')) --start;
    // A part that begins with a digit ends the search: night.2 keeps its number, while a.tar.gz is
    // cut to a.
    if (start == end || start == 0 || s[start - 1] != '.' || !(isLetter(s[start]) || s[start] == '~')) break;
    end = start - 1;
    keep = end;
  }
  return keep;
}

std::string nameOf(const SeriesRow& row) {
  if (!row.fields.empty() && !row.fields[0].empty()) return row.fields[0];
  std::string name = row.file.substr(row.file.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

bool readRunCsv(const std::string& file, const std::string& text, SeriesRow& row, std::string& why) {
  std::vector<std::vector<std::string>> records;
  if (!splitCsv(text, records) || records.size() != 2) {
    why = "not a run summary (a header row and one row of figures)";
    return false;
  }
  for (const auto* names : {&kRgb, &kYcgm}) {
    // The header must match as a whole, which also settles the colour system and the column
    // positions that addToSeries indexes.
    if (records[0] != runSummaryHeader(*names)) continue;
    if (records[1].size() != records[0].size()) {
      why = "the row of the run summary has " + std::to_string(records[1].size()) + " fields, not " +
            std::to_string(records[0].size());
      return false;
    }
    row.file = file;
    row.fields = records[1];
    row.colours = *names;
    return true;
  }
  why = "not a run summary (its header row differs)";
  return false;
}

}  // namespace

int compareNames(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  const std::size_t ka = withoutSuffix(a), kb = withoutSuffix(b);
  // Bases go first so that a.txt precedes a-1.txt; compared whole, "-" (45) would sort before "."
  // (46).
  const int bases = compareVersions(a.substr(0, ka), b.substr(0, kb));
  if (bases != 0) return bases;
  const int whole = compareVersions(a, b);
  // As versions a1 and a01 are equal; their bytes then put a01 first, so that only identical names
  // give 0.
  return whole != 0 ? whole : a.compare(b);
}

bool splitCsv(std::string_view text, std::vector<std::vector<std::string>>& records) {
  records.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::vector<std::string> fields;
    while (true) {
      std::string field;
      if (i < text.size() && text[i] == '"') {
        for (++i;; ++i) {
          if (i >= text.size()) return false;
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              field += '"';
              ++i;
            } else {
              ++i;
              break;
            }
          } else {
            field += text[i];
          }
        }
      } else {
        while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '"') field += text[i++];
        if (i < text.size() && text[i] == '"') return false;
      }
      fields.push_back(std::move(field));
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      if (i < text.size() && text[i] != '\n') return false;
      // Steps over the newline, or past the end when the last line has none. A final newline
      // therefore adds no record, while a blank line gives a record of one empty field.
      ++i;
      break;
    }
    records.push_back(std::move(fields));
  }
  return true;
}

bool addToSeries(const std::string& file, const std::string& text, Series& series, std::string& why) {
  SeriesRow row;
  if (text.starts_with("frame,date,time,")) {
    if (!readRunCsv(file, text, row, why)) return false;
  } else {
    Results results;
    ReadReport report = readResults(text, results);
    if (report.outcome == ReadOutcome::NotGlowtab) {
      if (report.stopLine.empty()) {
        why = (report.ambiguous ? "cannot be read without guessing (" : "not a standard output of glowtab (") +
              report.message + ")";
        return false;
      }
      // A run stopped before its heading: nothing but its message.
      results = Results{};
      report.outcome = ReadOutcome::Stopped;
    }
    row.file = file;
    row.fields = runSummary(results, report).rows.front();
    row.colours = results.colourNames;
  }
  // One filled average is enough; with all four empty, seriesText ignores the row's colour names
  // but still lists the row.
  for (std::size_t k = 0; k < 4; ++k) row.coloured = row.coloured || !row.fields[kFirstAverage + k].empty();
  series.rows.push_back(std::move(row));
  return true;
}

bool seriesText(const Series& series, std::string& text, std::string& why) {
  std::array<std::string, 4> colours = kRgb;
  const SeriesRow* first = nullptr;
  for (const SeriesRow& row : series.rows) {
    if (!row.coloured) continue;
    if (first != nullptr && row.colours != first->colours) {
      why = row.file + " and " + first->file + " have different colour systems";
      return false;
    }
    if (first == nullptr) first = &row;
    colours = row.colours;
  }
  std::vector<const SeriesRow*> order;
  for (const SeriesRow& row : series.rows) order.push_back(&row);
  // Rows equal in both name and file keep the order in which they were added.
  std::stable_sort(order.begin(), order.end(), [](const SeriesRow* a, const SeriesRow* b) {
    const int byName = compareNames(nameOf(*a), nameOf(*b));
    return byName != 0 ? byName < 0 : a->file < b->file;
  });
  CsvFile table{"", runSummaryHeader(colours), {}};
  table.header.insert(table.header.begin(), "file");
  for (const SeriesRow* row : order) {
    std::vector<std::string> fields{row->file};
    fields.insert(fields.end(), row->fields.begin(), row->fields.end());
    table.rows.push_back(std::move(fields));
  }
  text = csvText(table);
  return true;
}

}  // namespace tables
