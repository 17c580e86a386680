// The health record: the last design that rebuilt cleanly and the lost references repaired since.
#include "ombric_part/receipts.hpp"
#include "tarnel_fe/engine/design.hpp"

namespace tarnel_fe::engine::design {

bool operator==(const Health& a, const Health& b) {
  if (a.repaired != b.repaired) return false;
  if (a.healthy.has_value() != b.healthy.has_value()) return false;
  // Both sides agree on has_value() by now, so an empty a.healthy means both are empty; otherwise
  // the content keys stand in for comparing whole parts.
  return !a.healthy || a.healthy->content_key() == b.healthy->content_key();
}

Health DesignDoc::health() const { return Health{healthy, repaired}; }

void DesignDoc::set_health(Health record) {
  healthy = std::move(record.healthy);
  repaired = std::move(record.repaired);
  health_revision += 1;
}

// Takes the current part as the new healthy one once it is fully built, no row failed and no
// repair planned against the old healthy part is still open. An early return leaves the record and
// its revision untouched.
void DesignDoc::check_health() {
  const auto& part = doc.part;
  if (!facts::fully_built(part)) return;
  for (const auto& row : facts.rows) {
    if (row.failed()) return;
  }
  if (healthy) {
    for (const auto& row : facts.rows) {
      const auto plan = part.repair_plan(row.id, *healthy);
      if (!plan) continue;
      for (const auto& item : *plan) {
        if (static_cast<std::uint8_t>(item.status) < 3) continue;  // repaired by itself
        if (!is_repaired(row.id, item.slot, item.index)) return;
      }
    }
    // Unchanged content keeps the repairs already marked and does not raise the revision.
    if (healthy->content_key() == part.content_key()) return;
  }
  healthy = part;
  repaired.clear();
  health_revision += 1;
}

void DesignDoc::mark_repaired(std::uint64_t feature, std::string_view name, std::size_t index) {
  repaired.emplace(feature, std::string(name), index);
  health_revision += 1;
  // The repair must already be in the set here, since it may be the last one this check was
  // waiting for.
  check_health();
}

bool DesignDoc::is_repaired(std::uint64_t feature, std::string_view name, std::size_t index) const {
  return repaired.contains(Repair{feature, std::string(name), index});
}

}  // namespace tarnel_fe::engine::design
