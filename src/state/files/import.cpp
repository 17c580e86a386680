// STEP and 3MF files imported into a new design, or into the design in front as one import feature undone
// in one step.
#include <algorithm>

#include "../../engine/files/paths.hpp"
#include "base/ascii.hpp"
#include "base/white_space.hpp"
#include "cadkernel/ops/transform.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;
namespace vfs = cadkernel::vfs;

constexpr std::string_view kNotStep = "it isn't a STEP file \u00b7 pick a .step, .stp or .3mf file";
constexpr std::string_view kNoSolid = "the file holds no solid to bring in";

// InvalidData concerns what the file holds, so the user is told which files to pick; other errors
// give the system's reason.
std::string read_refusal(const vfs::IoError& error) {
  if (error.kind == vfs::IoError::Kind::InvalidData) return std::string(kNotStep);
  return ombric_core::messages::io_why(error);
}

// A last component whose last "." is not its first character and is followed by "3mf" in any case.
bool threemf_name(std::string_view path) {
  const auto parts = files_::components(path);
  if (parts.empty() || !files_::is_name(parts.back())) return false;
  const std::string_view name = parts.back();
  const std::size_t dot = name.rfind('.');
  // For "lid.3MF" the dot is at 3 and the size is 7, leaving 7 - 3 - 1 = 3 characters for the
  // extension. A bare ".3mf" has its dot at 0 and is not accepted.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot - 1 != 3) return false;
  const std::string_view ext = name.substr(dot + 1);
  // Setting bit 0x20 turns an ASCII capital into its small letter, 'M' (0x4D) into 'm' (0x6D), and
  // leaves '3' as it is.
  return (ext[0] | 0x20) == '3' && (ext[1] | 0x20) == 'm' && (ext[2] | 0x20) == 'f';
}

// Replaces the reader's own error with the given sentence and refuses an empty list, so a
// successful result holds at least one solid. The pairs are turned round, name first.
std::expected<Solids, std::string> listed(std::expected<ombric_part::part::NamedBodies, std::string> bodies,
                                          std::string_view unreadable) {
  if (!bodies) return std::unexpected(std::string(unreadable));
  if (bodies->empty()) return std::unexpected(std::string(kNoSolid));
  Solids out;
  out.reserve(bodies->size());
  for (auto& [solid, name] : *bodies) out.emplace_back(std::move(name), std::move(solid));
  return out;
}

}  // namespace

// A 3MF file is recognised by its name, anything else by its opening text, so a STEP file is
// accepted under any other extension.
std::expected<Solids, std::string> read_step(const Path& path) {
  if (threemf_name(path)) {
    auto bytes = vfs::read(path);
    if (!bytes) return std::unexpected(read_refusal(bytes.error()));
    return listed(ombric_part::part::Part::threemf_solids(*bytes),
                  "it can't be read as a 3MF file: it may be damaged or cut short");
  }
  auto text = vfs::read_to_string(path);
  if (!text) return std::unexpected(read_refusal(text.error()));
  // White space before the header is allowed. Testing the header first separates a file of another
  // kind from a STEP file that is damaged further on, and each gets its own message.
  if (!base::trim_start(*text).starts_with("ISO-10303-21")) return std::unexpected(std::string(kNotStep));
  return listed(ombric_part::part::Part::step_solids(*text),
                "it starts as a STEP file but can't be read through: it may be damaged or cut short");
}

void import_step(AppState& state, const Path& path) {
  auto read = read_step(path);
  if (!read) {
    state.toast("Couldn't import " + files_::name_of(path) + " \u00b7 " + read.error());
    return;
  }
  std::vector<std::optional<std::string>> names;
  std::vector<cadkernel::topo::Solid> solids;
  names.reserve(read->size());
  solids.reserve(read->size());
  for (auto& [name, solid] : *read) {
    names.push_back(std::move(name));
    solids.push_back(std::move(solid));
  }
  const std::string name = files_::name_of(path).empty() ? std::string("Imported") : files_::title_of(path);

  const engine::design::DesignDoc* engine = design::design(state);
  // With no design in front the solids become a new design at the size they were read, without the
  // unit scaling below.
  if (engine == nullptr) {
    design::open_part(state, name, ombric_part::part::Part::from_bodies(name, std::move(solids)));
    state.ui.start_card = false;
    return;
  }
  // Solids are divided by the design's unit factor: with a factor of 25.4, a length of 50.8
  // becomes 2. Scaling about the origin keeps the solids in place relative to each other.
  const double factor = design::unit_factor(engine->part().state.meta.units);
  for (auto& solid : solids) {
    // Done before edit_part is called, so a solid that can't be scaled ends the import with the
    // design unchanged.
    auto scaled = cadkernel::ops::transform::scale(solid, {0, 0, 0}, 1.0 / factor);
    if (!scaled) {
      state.run(action::Action{action::Toast{"Import " + name + " \u00b7 " + scaled.error().display()}});
      return;
    }
    solid = std::move(*scaled);
  }

  const DocId doc = state.front_doc()->id;
  // Copied out beforehand, so the edit below doesn't reach back through engine while the design is
  // being changed.
  const auto evaluate = engine->services.evaluate;
  const bool any_name = std::ranges::any_of(names, [](const auto& n) { return n.has_value(); });
  design::EditStep step{.doc = doc, .label = "Import " + name};
  std::uint64_t made = 0;
  // Adding the feature and naming its parts share one edit step, so a single undo takes back both.
  // Any error inside is returned and ends up in the toast.
  auto done = design::edit_part(state, step, [&](ombric_part::part::Part& part) -> std::expected<void, std::string> {
    auto id = part.add_bound(name, ombric_part::feature::FeatureKind::import(name, std::move(solids)), {});
    if (!id) return std::unexpected(std::move(id.error()));
    made = *id;
    if (!any_name) return {};
    // Names are given to built parts, so the part is rebuilt between adding the import and naming.
    // Without any names in the file this rebuild is skipped.
    if (evaluate) {
      part.rebuild_with({}, evaluate);
    } else {
      part.rebuild_with({});
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (!names[i]) continue;
      // Fetched again on each pass, so names given a moment ago count as taken. If two solids are
      // both called "Bolt", the first gets the name and the second keeps the one it had.
      const auto parts = part.parts();
      if (std::ranges::any_of(parts, [&](const auto& info) { return info.name == *names[i]; })) continue;
      // The second half of the key is the solid's position in the file, so nameless solids are
      // skipped without renumbering the rest.
      if (auto named = part.set_part_name({made, static_cast<std::uint32_t>(i)}, *names[i]); !named) {
        return std::unexpected(std::move(named.error()));
      }
    }
    return {};
  });
  if (!done) {
    state.toast(done.error());
    return;
  }
  // The tab is found by document id after the edit, then the new feature is selected and marked
  // for framing.
  if (const auto tab = state.tab_of(doc)) {
    auto& front = state.tabs[*tab];
    front.selection = {document::Item{document::Item::Feature{made}}};
    front.frame_import = std::optional<std::uint64_t>(made);
  }
  state.ui.start_card = false;
}

}  // namespace tarnel_fe::state::files
