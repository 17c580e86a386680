/*
 * Reads a whole file into memory and parses it as a native body; a file that won't open and text
 * that won't parse both end as nullopt.
 */
#include "support/stored_bodies.hpp"

#include <fstream>
#include <sstream>
#include <utility>

#include "cadkernel/io/native.hpp"
#include "support/golden.hpp"

namespace cadkernel::support {

std::optional<topo::Solid> testdata_body(const std::filesystem::path& relative) {
  std::ifstream in(testdata_dir() / relative);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  auto body = io::native::read(text.str());
  if (!body) return std::nullopt;
  return std::move(*body);
}

}  // namespace cadkernel::support
