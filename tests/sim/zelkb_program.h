#pragma once
// For tests that run zelkb as a separate process.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zel::testing {

// The zelkb program next to this test program's build folder.
inline std::filesystem::path zelkb() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools" /
         "zelkb";
}

inline std::string readAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace zel::testing
