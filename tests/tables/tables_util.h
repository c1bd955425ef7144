// Shared by the tests of glowtab-tables: the programs beside glowtab, and
// CSV files and text lines read without the reader library.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_util.h"

namespace tables_test {

// A program built beside glowtab.
inline std::string sibling(const std::string& name) {
  const std::string glowtab = GLOWTAB_BINARY;
  return glowtab.substr(0, glowtab.rfind('/') + 1) + name;
}

// The rows of a CSV file after its header row.
inline std::vector<std::vector<std::string>> csvRows(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  const auto lines = e2e::lines(e2e::readFile(path));
  for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(e2e::splitAt(lines[i], ','));
  return rows;
}
inline std::string csvHeader(const std::string& path) {
  const auto lines = e2e::lines(e2e::readFile(path));
  return lines.empty() ? "" : lines[0];
}

// The words of a line, split at white space.
inline std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string s; in >> s;) w.push_back(s);
  return w;
}

}  // namespace tables_test
