// Reference pictures of designs: a picture taken in for the sketches to trace, under a free name inside the
// "pictures" folder, and the bytes of one by name.
#include <fmt/core.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_core/picture.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::files {

namespace {

// White space, "/" and "\" become "-", so that the name stays one file name inside "pictures"; an empty
// name, "." and ".." become "picture".
std::string picture_file_name(std::string_view wanted) {
  // Text that doesn't decode as UTF-8 is copied one byte at a time, so the loop moves forward on
  // any input. A decoded character is taken whole, so white space of several bytes gives a single
  // dash: "a b/c.png" becomes "a-b-c.png".
  std::string out;
  std::size_t at = 0;
  while (at < wanted.size()) {
    const auto ch = base::utf8_decode(wanted, at);
    const std::size_t length = ch ? ch->length : 1;
    if ((ch && base::is_white_space(ch->cp)) || wanted[at] == '/' || wanted[at] == '\\') {
      out += '-';
    } else {
      out.append(wanted.substr(at, length));
    }
    at += length;
  }
  if (out.empty() || out == "." || out == "..") return "picture";
  return out;
}

}  // namespace

// Returns the refusal text, or nullopt when the size is allowed. The size is rounded up to whole
// MB: 9,000,000 bytes is 8 MB and a remainder, so the text says 9 MB.
std::optional<std::string> picture_too_large(std::uint64_t bytes) {
  if (bytes <= MAX_PICTURE_BYTES) return std::nullopt;
  return fmt::format("it's {} MB \u00b7 pictures up to 8 MB can be traced; a smaller copy will do",
                     bytes / 1'048'576 + (bytes % 1'048'576 != 0 ? 1 : 0));
}

// The checks run from cheap to costly, and the record changes only after the last one, so a
// refused picture leaves it as it was.
std::expected<KeptPicture, std::string> add_picture(AppState& state, DocId doc, std::string_view wanted,
                                                    std::vector<std::uint8_t> bytes) {
  Saved* record = state.files.record(doc);
  if (record == nullptr) return std::unexpected("no design to trace in");
  if (auto large = picture_too_large(bytes.size())) return std::unexpected(std::move(*large));
  const auto size = ombric_core::picture::header(bytes);
  if (!size) return std::unexpected(size.error());
  // Widened before multiplying so that large sides can't wrap: 65536 × 65536 would be 0 in 32 bits
  // and pass the limit.
  if (static_cast<std::uint64_t>(size->width) * size->height > ombric_core::picture::kMaxPixels) {
    return std::unexpected(fmt::format(
        "it's {} \u00d7 {} pixels \u00b7 pictures up to 64 megapixels can be traced; a smaller copy will do",
        size->width, size->height));
  }
  // A readable header doesn't prove that the pixels decode, so the picture is decoded once here.
  // The result is dropped; the record keeps the bytes as they came.
  if (auto decoded = ombric_core::picture::decode(bytes); !decoded) return std::unexpected(decoded.error());

  const std::string name = picture_file_name(wanted);
  // Splits at the last dot so that a number can go before the extension: "plan.v2.png" gives
  // "plan.v2" and "png", and if that name is taken the next try is "pictures/plan.v2-1.png".
  const std::size_t dot = name.rfind('.');
  const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  std::string chosen = "pictures/" + name;
  // Counts up until a name is free, so a picture already in the record is never replaced.
  for (std::uint64_t i = 1; record->pictures.contains(chosen); ++i) {
    chosen = fmt::format("pictures/{}-{}.{}", stem, i, extension);
  }
  // The key is copied into the map here and moved into the result below, so the order of these two
  // lines matters.
  record->pictures.emplace(chosen, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
  return KeptPicture{.key = std::move(chosen), .width = size->width, .height = size->height};
}

// The name is the full key with its "pictures/" folder, as add_picture returned it. Null stands
// both for a document without a record and for an unknown name.
engine::files::PictureBytes picture_bytes(const AppState& state, DocId doc, std::string_view name) {
  const Saved* record = state.files.record(doc);
  if (record == nullptr) return nullptr;
  const auto it = record->pictures.find(name);
  return it == record->pictures.end() ? nullptr : it->second;
}

}  // namespace tarnel_fe::state::files
