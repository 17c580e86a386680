// The core part design document: generations, identity and the adoption of rebuilds.
#include "ombric_core/document.hpp"

#include <atomic>

namespace ombric_core::document {

namespace {

// The process's counters, each read and advanced in one step.
std::atomic<std::uint64_t> document_next_generation{0};
std::atomic<std::uint64_t> document_next_untitled{1};

}  // namespace

void reset_counters() {
  document_next_generation.store(0);
  document_next_untitled.store(1);
}

Document::Document() noexcept = default;
Document::Document(const Document&) = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(const Document&) = default;
Document& Document::operator=(Document&&) noexcept = default;
Document::~Document() = default;

Document Document::new_(ombric_part::part::Part part) {
  Document doc;
  doc.part = std::move(part);
  doc.identity = document_next_generation.fetch_add(1);
  doc.generation = doc.identity;
  doc.untitled = document_next_untitled.fetch_add(1);
  return doc;
}

std::uint64_t next_generation() { return document_next_generation.fetch_add(1); }

void Document::changed() { generation = next_generation(); }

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
