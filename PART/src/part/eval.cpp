// The outcome of a body-editing feature and the refusal of bodies that are not solids.
#include "ombric_part/part/eval.hpp"

#include <fmt/format.h>

namespace ombric_part::part {

namespace {

std::string_view kind_name(cadkernel::topo::BodyKind kind) {
  using cadkernel::topo::BodyKind;
  // The switch lists the enumerators and has no default; a value outside them drops to the return
  // after it, so a name always comes back.
  switch (kind) {
    case BodyKind::Empty:
      return "Empty";
    case BodyKind::Solid:
      return "Solid";
    case BodyKind::Sheet:
      return "Sheet";
    case BodyKind::Wire:
      return "Wire";
  }
  return "Empty";
}

}  // namespace

std::expected<Eval, std::string> Eval::modified(std::vector<cadkernel::topo::Solid> bodies,
                                                std::vector<std::uint64_t> new_tags) {
  // An empty list is refused here, so an Eval built this way holds at least one body.
  if (bodies.empty()) return std::unexpected("no body remains");
  Eval e;
  e.bodies = std::move(bodies);
  e.new_tags = std::move(new_tags);
  return e;
}

std::expected<void, std::string> require_solid(const cadkernel::topo::Solid& body, std::string_view what) {
  // The kind is read once, because the test and the refusal text both use it. For a sheet, the
  // text ends "needs solid bodies, not a Sheet body".
  const auto kind = body.kind();
  if (kind == cadkernel::topo::BodyKind::Solid) return {};
  return std::unexpected(fmt::format("{} needs solid bodies, not a {} body", what, kind_name(kind)));
}

}  // namespace ombric_part::part
