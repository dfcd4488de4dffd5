#pragma once
// Reading the project's own pages in tests that hold them to the code's tables.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace zel::test {

// A file of the source tree (ZEL_SOURCE_DIR, else the working directory), by its path there.
inline std::string sourceFile(const std::string& path) {
  const char* root = std::getenv("ZEL_SOURCE_DIR");
  std::ifstream in(std::string(root != nullptr ? root : ".") + "/" + path);
  EXPECT_TRUE(in) << path;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text as Markdown code: `text`.
inline std::string code(std::string_view text) {
  // Appended, not a literal plus a string: GCC 12 at -O3 warns wrongly (-Wrestrict) on that form.
  std::string quoted = "`";
  quoted.append(text).append("`");
  return quoted;
}

// The cells of the first Markdown table after the line `heading`, trimmed, header and rule rows
// left out. A pipe escaped as \| stays inside its cell.
inline std::vector<std::vector<std::string>> tableAfter(const std::string& markdown,
                                                        const std::string& heading) {
  std::vector<std::vector<std::string>> rows;
  const size_t at = markdown.find("\n" + heading + "\n");
  EXPECT_NE(at, std::string::npos) << heading;
  if (at == std::string::npos) return rows;
  std::istringstream in(markdown.substr(at + heading.size() + 2));
  std::string line;
  bool inTable = false;
  while (std::getline(in, line)) {
    if (line.rfind('|', 0) != 0) {
      if (inTable) break;
      continue;
    }
    inTable = true;
    std::vector<std::string> cells;
    std::string cell;
    for (size_t i = 1; i < line.size(); ++i) {
      if (line[i] == '|' && line[i - 1] != '\\') {
        const size_t first = cell.find_first_not_of(' ');
        cells.push_back(first == std::string::npos
                            ? ""
                            : cell.substr(first, cell.find_last_not_of(' ') - first + 1));
        cell.clear();
      } else {
        cell += line[i];
      }
    }
    rows.push_back(cells);
  }
  if (rows.size() >= 2) rows.erase(rows.begin(), rows.begin() + 2);
  return rows;
}

}  // namespace zel::test
