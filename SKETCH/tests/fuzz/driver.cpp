// Fuzz driver of the sketch text reader.
#include "driver.hpp"

#include <exception>
#include <string_view>

#include "ombric_sketch/model.hpp"

namespace fuzz {

// Views the bytes as text without copying them, then reads, validates, writes, reads back and
// writes again, returning at the first step that fails.
std::string sketch_text(std::span<const std::uint8_t> data) {
  const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
  try {
    const auto read = ombric_sketch::model::Sketch::from_text(text);
    // A refusal with a message is a good outcome, so it returns the same empty string as a full
    // round trip.
    if (!read) return read.error().empty() ? "refused without a sentence" : "";
    if (auto valid = read->validate(); !valid) return "read a sketch that does not validate: " + valid.error();
    const std::string written = read->to_text();
    const auto again = ombric_sketch::model::Sketch::from_text(written);
    if (!again) return "its own text is refused: " + again.error();
    if (*again != *read) return "the written text reads back different";
    if (again->to_text() != written) return "writing again changes the bytes";
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
  return "";
}

}  // namespace fuzz
