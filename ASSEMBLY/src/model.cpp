// Small operations of the assembly's elements: source identity, mate ends, cut profiles, override text.
#include "ombric_assembly/model.hpp"

#include <type_traits>

#include "base/panic.hpp"
#include "ombric_assembly/debug.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_assembly::model {

Source Source::part(std::string_view id, std::string_view path) {
  return Part{std::string(id), std::string(path), std::nullopt};
}

const std::string& Source::id() const {
  return std::visit([](const auto& s) -> const std::string& { return s.id; }, kind);
}

const std::string& Source::path() const {
  return std::visit([](const auto& s) -> const std::string& { return s.path; }, kind);
}

bool Source::same_source(const Source& other) const {
  if (const auto* a = std::get_if<DesignPart>(&kind)) {
    const auto* b = std::get_if<DesignPart>(&other.kind);
    return b != nullptr && a->id == b->id && a->part == b->part;
  }
  if (std::holds_alternative<DesignPart>(other.kind)) return false;
  return id() == other.id();
}

ConnRef ConnRef::adhoc(const Path& path, Target target) { return ConnRef{path, std::move(target)}; }

std::string_view letter(End end) {
  switch (end) {
    case End::A:
      return "a";
    case End::B:
      return "b";
    case End::C:
      return "c";
    case End::D:
      return "d";
  }
  base::unreachable("mate end out of range");
}

const ConnRef* Mate::end(End which) const {
  switch (which) {
    case End::A:
      return &a;
    case End::B:
      return &b;
    case End::C:
      return extra_ends.empty() ? nullptr : &extra_ends[0];
    case End::D:
      return extra_ends.size() < 2 ? nullptr : &extra_ends[1];
  }
  return nullptr;
}

std::string_view PatternKind::word() const {
  static constexpr std::string_view WORDS[] = {"linear", "circular", "mirror", "sketch", "feature", "curve"};
  return WORDS[kind.index()];
}

const ombric_sketch::model::Sketch& AsmCut::profile() const {
  static const ombric_sketch::model::Sketch empty;
  return sketch ? *sketch : empty;
}

bool operator==(const AsmCut& a, const AsmCut& b) {
  return a.id == b.id && a.name == b.name && (a.sketch == b.sketch || a.profile() == b.profile()) &&
         a.plane == b.plane && a.distance == b.distance && a.targets == b.targets && a.suppressed == b.suppressed &&
         a.series == b.series;
}

std::uint64_t Override::target() const {
  return std::visit(
      [](const auto& o) -> std::uint64_t {
        using O = std::remove_cvref_t<decltype(o)>;
        if constexpr (std::is_same_v<O, Suppress>) return o.id;
        if constexpr (std::is_same_v<O, PartConfig>) return o.instance;
        if constexpr (std::is_same_v<O, Value> || std::is_same_v<O, Range>) return o.mate;
      },
      kind);
}

std::string Override::debug() const {
  return std::visit(
      [](const auto& o) -> std::string {
        using O = std::remove_cvref_t<decltype(o)>;
        if constexpr (std::is_same_v<O, Suppress>)
          return debug::Record("Suppress")
              .field("id", debug::u64(o.id))
              .field("suppressed", debug::flag(o.suppressed))
              .finish();
        if constexpr (std::is_same_v<O, PartConfig>)
          return debug::Record("PartConfig")
              .field("instance", debug::u64(o.instance))
              .field("config", debug::option(o.config, debug::text))
              .finish();
        if constexpr (std::is_same_v<O, Value>)
          return debug::Record("Value").field("mate", debug::u64(o.mate)).field("value", debug::f64(o.value)).finish();
        if constexpr (std::is_same_v<O, Range>)
          return debug::Record("Range").field("mate", debug::u64(o.mate)).field("range", debug::pair(o.range)).finish();
      },
      kind);
}

}  // namespace ombric_assembly::model
