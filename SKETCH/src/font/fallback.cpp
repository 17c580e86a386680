// The built-in font: the embedded Inter subset, parsed on first use and shared read-only.
#include "base/panic.hpp"
#include "font/embedded.hpp"
#include "ombric_sketch/font.hpp"

namespace ombric_sketch::font {

const Font& fallback() {
  // A function-local static: initialised once, other first callers wait for it.
  static const Font font = [] {
    auto parsed = Font::parse(embedded::inter_subset(), 0);
    if (!parsed) base::panic("the embedded font parses");
    return std::move(*parsed);
  }();
  return font;
}

}  // namespace ombric_sketch::font
