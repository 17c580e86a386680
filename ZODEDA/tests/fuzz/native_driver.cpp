// The native solid reader fed arbitrary bytes: it refuses with a native-format sentence or gives a solid
// whose text reads back to the same text.
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/topo.hpp"
#include "drivers.hpp"

namespace fuzz {

std::string native_text(std::span<const std::uint8_t> data) {
  namespace native = cadkernel::io::native;
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  const auto solid = native::read(text);
  if (!solid) {
    const std::string& m = solid.error().message();
    if (m.rfind("native format: ", 0) != 0) return "refusal without the format's prefix: " + m;
    if (base::utf8_error(m)) return "refusal that is not UTF-8";
    return {};
  }
  const std::string written = native::write(*solid);
  const auto again = native::read(written);
  if (!again) return "written text does not read: " + again.error().message();
  if (native::write(*again) != written) return "second write differs from the first";
  return {};
}

}  // namespace fuzz
