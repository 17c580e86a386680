// The core part design document: generations, identity and the adoption of rebuilds.
#include "ombric_core/document.hpp"

namespace ombric_core::document {

std::atomic<std::uint64_t> NEXT_GENERATION{0};
std::atomic<std::uint64_t> NEXT_UNTITLED{1};

Document Document::new_(ombric_part::part::Part part) {
  Document doc;
  doc.part = std::move(part);
  doc.identity = NEXT_GENERATION.fetch_add(1);
  doc.generation = doc.identity;
  doc.untitled = NEXT_UNTITLED.fetch_add(1);
  return doc;
}

void Document::changed() { generation = NEXT_GENERATION.fetch_add(1); }

std::optional<Adopted> Document::adopt(rebuild::Rebuilt rebuilt) {
  if (rebuilt.doc != identity) return std::nullopt;
  // The part takes the results back even when they were made for an older generation.
  const bool built = part.adopt(std::move(rebuilt.part));
  Adopted out;
  out.adopted = built && rebuilt.job == generation && rebuilt.shown.has_value();
  out.stopped_at = rebuilt.stopped_at;
  out.shown = std::move(rebuilt.shown);
  return out;
}

}  // namespace ombric_core::document
