// The files of a committed fuzz corpus, in name order, with their bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

// Collects the directory's entries and sorts their paths, because directory_iterator gives them in
// no set order, then reads each one whole in binary mode so that no byte is translated. A missing
// directory throws from the iterator; an empty one gives an empty list.
inline std::vector<std::pair<std::string, std::vector<std::uint8_t>>> corpus_files(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> paths;
  for (const auto& e : std::filesystem::directory_iterator(dir)) paths.push_back(e.path());
  std::sort(paths.begin(), paths.end());
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  for (const auto& p : paths) {
    std::ifstream in(p, std::ios::binary);
    files.emplace_back(p.filename().string(),
                       std::vector<std::uint8_t>{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
  }
  return files;
}

}  // namespace fuzz
