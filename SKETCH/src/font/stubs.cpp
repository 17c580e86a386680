// Readers not built yet: CFF tables are refused and fonts have no kerning.
#include "font/outline.hpp"
namespace ombric_sketch::font {
std::expected<cff::Cff, std::string> Font::parse_cff(Bytes, std::size_t) { return read::fail("CFF CharStrings"); }
std::expected<std::vector<std::vector<std::size_t>>, std::string> Font::gpos_kern(Bytes, std::size_t) {
  return read::fail("GPOS");
}
std::expected<KernPairs, std::string> Font::kern_table(Bytes, std::size_t) { return read::fail("kern version"); }
namespace outline {
read::Result<void> append_cff(const Font&, std::uint16_t, Outline&) { return read::fail("CFF"); }
}  // namespace outline
}  // namespace ombric_sketch::font
