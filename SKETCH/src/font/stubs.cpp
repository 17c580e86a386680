// Readers not built yet: CFF tables are refused.
#include "font/outline.hpp"
namespace ombric_sketch::font {
std::expected<cff::Cff, std::string> Font::parse_cff(Bytes, std::size_t) { return read::fail("CFF CharStrings"); }
namespace outline {
read::Result<void> append_cff(const Font&, std::uint16_t, Outline&) { return read::fail("CFF"); }
}  // namespace outline
}  // namespace ombric_sketch::font
