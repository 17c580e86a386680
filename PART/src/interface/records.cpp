// Named connectors and application records of a part: checked, stored in the State and committed.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "cadkernel/topo.hpp"
#include "ombric_part/params.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/storage.hpp"
#include "part/finite.hpp"

namespace ombric_part::part {

namespace {

// Takes its own copy because refs_mut needs a connector it may change; the caller's connector
// isn't touched.
bool connector_numbers_finite(interface::Connector connector) {
  for (const auto& handle : connector.refs_mut()) {
    bool ok = true;
    if (const auto* face = std::get_if<feature::FaceRef*>(&handle.kind)) {
      ok = finite::hint((*face)->hint);
    } else if (const auto* edge = std::get_if<feature::EdgeRef*>(&handle.kind)) {
      // An edge or vertex reference also holds face references with hints of their own, so those
      // points are checked along with the outer one.
      ok = finite::hint((*edge)->hint) && finite::hint((*edge)->faces[0].hint) && finite::hint((*edge)->faces[1].hint);
    } else if (const auto* vertex = std::get_if<feature::VertexRef*>(&handle.kind)) {
      ok = finite::hint((*vertex)->hint);
      for (const auto& f : (*vertex)->faces) ok = ok && finite::hint(f.hint);
    }
    if (!ok) return false;
  }
  if (const auto* plane = std::get_if<interface::Connector::Plane>(&connector.kind)) {
    // Only a plane given directly carries coordinates to check here; other placements and
    // connector kinds are accepted once their references have passed.
    if (const auto* fixed = std::get_if<feature::Placement::Plane>(&plane->plane.kind)) {
      const auto& p = fixed->plane;
      return p.origin.is_finite() && p.x_axis.is_finite() && p.y_axis.is_finite() && p.normal.is_finite();
    }
  }
  return true;
}

}  // namespace

// Both checks run before the state is copied, so a refused connector changes nothing. An existing
// connector of the same name is replaced.
Done Part::set_connector(std::string_view name, interface::Connector connector) {
  if (!params::is_name(name)) {
    return std::unexpected("connector \u2018" + std::string(name) +
                           "\u2019 needs a one-word name (letters, digits and _)");
  }
  if (!connector_numbers_finite(connector)) {
    return std::unexpected("connector " + std::string(name) + " holds a point that is not a finite number");
  }
  // The change is made on a copy and handed to commit, so the current state isn't edited in place.
  State next = state;
  next.connectors.insert_or_assign(std::string(name), std::move(connector));
  commit(std::move(next));
  return {};
}

std::expected<cadkernel::math::Frame, std::string> Part::connector(std::string_view name) const {
  const auto it = state.connectors.find(std::string(name));
  if (it == state.connectors.end()) return std::unexpected("there is no connector called " + std::string(name));
  // The connector is resolved against the bodies of the last result. With no results, or none in
  // the last one, the span stays empty and resolve_connector decides whether that is enough.
  std::span<const cadkernel::topo::Solid> bodies;
  if (!results.empty() && results.back().bodies) bodies = *results.back().bodies;
  auto frame = resolve_connector(bodies, it->second);
  if (!frame) return std::unexpected("connector " + std::string(name) + ": " + frame.error());
  return frame;
}

// No value removes the record, while an empty text that passes the check is stored as a record.
// Removing a name that isn't there changes no record, but commit is still called.
Done Part::set_app_record(std::string_view name, std::optional<std::string_view> value) {
  // A removal is judged by its name alone.
  if (auto refusal = storage::check_app_record(name, value.value_or("-"))) return std::unexpected(std::move(*refusal));
  State next = state;
  if (value) {
    // The text is copied out of the caller's view into a shared constant string, so later copies
    // of the State can share it instead of duplicating it.
    next.app_records.insert_or_assign(std::string(name),
                                      SharedText{std::make_shared<const std::string>(std::string(*value))});
  } else {
    next.app_records.erase(std::string(name));
  }
  commit(std::move(next));
  return {};
}

}  // namespace ombric_part::part
