// Replacing a feature's picks as one step, readable names of faces, and "was deleted" sentences naming the
// deleted feature the way the last healthy part called it.
#include "tarnel_fe/engine/repair.hpp"

#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/look.hpp"

namespace tarnel_fe::engine::repair {

std::expected<std::vector<std::pair<std::string, std::size_t>>, std::string> replace(
    ombric_part::part::Part& part, std::uint64_t feature, std::span<const Replacement> replacements) {
  const auto at = part.index(feature);
  if (!at) return std::unexpected("no feature #" + std::to_string(feature));
  auto next = part.state;
  auto& kind = next.features.edit(*at).kind;
  std::vector<std::pair<std::string, std::size_t>> done;
  std::optional<std::string> refused;
  for (const auto& [slot, index, ref] : replacements) {
    if (auto why = kind.replace_pick(slot, index, ref)) {
      refused = std::move(*why);
      break;
    }
    done.emplace_back(slot, index);
  }
  // What was replaced before a refusal stays.
  part.commit(std::move(next));
  if (refused) return std::unexpected(std::move(*refused));
  return done;
}

std::string called(const ombric_part::part::Part& part, const ombric_part::feature::FaceRef& face) {
  std::string label = part.instance_face_label(face);
  if (part.index(face.feature)) {
    const std::string row = part.row_name(face.feature);
    if (label.starts_with(row))
      label.replace(0, row.size(), navigator::look::name(part, face.feature).value_or(part.feature_label(face.feature)));
  }
  if (const auto instance = part.face_instance(face)) {
    const std::string from = "(" + instance->text() + ")";
    const std::string number = std::to_string(instance->index);
    if (const auto at = label.find(from); at != std::string::npos)
      label.replace(at, from.size(), instance->copy ? "(copy " + number + ")" : "#" + number);
  }
  return label;
}

std::string deleted_by_tree(const design::DesignDoc& design, std::string text) {
  if (!design.healthy) return text;
  const auto& healthy = *design.healthy;
  const auto& live = design.part();
  constexpr std::string_view DELETED = " was deleted";
  for (const auto& feature : healthy.state.features) {
    if (live.index(feature.id)) continue;
    const auto kept = live.state.deleted_names->find(feature.id);
    // An empty kept name would match every " was deleted".
    if (kept == live.state.deleted_names->end() || kept->second.empty()) continue;
    const std::string from = kept->second + std::string(DELETED);
    const std::string to = navigator::look::name(healthy, feature.id).value_or(healthy.feature_label(feature.id)) +
                           std::string(DELETED);
    std::string out;
    std::size_t start = 0;
    for (std::size_t found = text.find(from); found != std::string::npos; found = text.find(from, start)) {
      out.append(text, start, found - start).append(to);
      start = found + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
  }
  return text;
}

}  // namespace tarnel_fe::engine::repair
