// Fuzz driver of the sync frame decoder.
#include "driver.hpp"

#include <exception>

#include "ombric_sync/wire.hpp"

namespace fuzz {

std::string sync_frame(std::span<const std::uint8_t> data) {
  try {
    const auto frame = ombric_sync::wire::decode(data);
    if (!frame) {
      const std::string& e = frame.error();
      const bool known = e == ombric_sync::wire::bad() || e == "The sync frame ended early" ||
                         e == "The sync frame holds text that isn't UTF-8" ||
                         e == "A number in the sync frame is too long" ||
                         e.starts_with("The other side syncs with version ");
      return known ? "" : "refused with an unknown sentence: " + e;
    }
    // A frame that reads may use longer number forms or repeat keys; what it means must survive.
    const auto written = ombric_sync::wire::encode(*frame);
    const auto again = ombric_sync::wire::decode(written);
    if (!again) return "its own encoding is refused: " + again.error();
    if (*again != *frame) return "the encoding reads back different";
    if (ombric_sync::wire::encode(*again) != written) return "encoding again changes the bytes";
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
  return "";
}

}  // namespace fuzz
