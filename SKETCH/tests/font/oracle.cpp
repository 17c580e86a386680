// Runs oracle.py with the system Python (where fontTools is installed) and reads its answers.
#include "font/oracle.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace font_oracle {

// A file that cannot be opened gives an empty vector and no error, so a caller that needs the
// bytes has to check the size or let the parse fail.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Answers ask(const std::string& font_path, const std::string& letters) {
  Answers a;
  if (!std::filesystem::exists(font_path)) {
    a.error = "missing font " + font_path + " (scripts/install-deps.sh installs it)";
    return a;
  }
  const std::string script = std::string(OMBRIC_SOURCE_DIR) + "/SKETCH/tests/font/oracle.py";
  // The process id keeps test processes that run at the same time from overwriting each other's
  // answers.
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() /
      ("font_oracle_" + std::to_string(::getpid()) + "_" + std::filesystem::path(font_path).stem().string() + ".txt");
  const std::string command =
      "/usr/bin/python3 '" + script + "' '" + font_path + "' '" + out.string() + "' '" + letters + "'";
  if (std::system(command.c_str()) != 0) {
    a.error = "oracle failed: " + command + " (python3-fonttools is installed by scripts/install-deps.sh)";
    return a;
  }
  std::ifstream in(out);
  std::string line;
  // Holds the glyph of the last "glyph" line; the q, M, L, C and Z lines after it belong to that
  // glyph, so the order of lines matters.
  unsigned glyph = 0;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string word;
    s >> word;
    if (word == "upem") {
      s >> a.units_per_em;
    } else if (word == "cmap") {
      std::uint32_t code = 0;
      unsigned g = 0;
      s >> code >> g;
      a.cmap.push_back({code, g});
    } else if (word == "adv") {
      unsigned g = 0, adv = 0;
      s >> g >> adv;
      // resize can also shrink, so earlier advances survive only while the adv lines come in
      // ascending glyph order.
      a.advances.resize(g + 1);
      a.advances[g] = adv;
    } else if (word == "glyph") {
      s >> glyph;
      // Indexing creates the entries, so a glyph without contours is still listed and its outline
      // gets checked for being empty.
      a.quadratic[glyph];
      a.cubic[glyph];
    } else if (word == "q") {
      auto& c = a.quadratic[glyph].emplace_back();
      for (double v; s >> v;) c.push_back(v);
    } else if (word == "M" || word == "L" || word == "C" || word == "Z") {
      Segment seg{word[0], {}};
      for (double v; s >> v;) seg.xy.push_back(v);
      a.cubic[glyph].push_back(seg);
    } else if (word == "kern") {
      unsigned l = 0, r = 0;
      int v = 0;
      s >> l >> r >> v;
      a.kern.push_back({{l, r}, v});
    }
  }
  std::filesystem::remove(out);
  // The units stay 0 until a upem line is read, which also covers an empty or unreadable answer
  // file.
  if (a.units_per_em <= 0) a.error = "oracle wrote no answers for " + font_path;
  return a;
}

}  // namespace font_oracle
