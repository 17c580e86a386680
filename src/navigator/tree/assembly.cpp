// An assembly's rows after its Origin section: the loading message, the placed parts with the mates that
// hold them and the fixed-part hint, then the groups and mates; from the engine's facts, or from the starter
// assembly's model record.
#include <algorithm>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/icons.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/state/document.hpp"

namespace tarnel_fe::navigator::tree {

namespace {

namespace sel = ombric_core::selection::item;
using actions::Target;
using actions::TreeGroup;

constexpr std::string_view kAsmHint = "Fixed in place, so the other parts have something to hold on to. K unfixes it.";

// The count goes into the title, so "Parts" with 3 gives "Parts (3)". A count of 0 drops the
// disclosure whatever `open` says, since there is nothing to unfold.
Row asm_header(std::string_view word, std::size_t count, std::uint8_t section, TreeGroup group, bool open) {
  Row row;
  row.kind = RowKind::Section;
  row.title = std::string(word) + " (" + std::to_string(count) + ")";
  row.section = section;
  row.bare = true;
  row.target = Target{Target::Group{group}};
  row.open = count == 0 ? Disclosure::None : open ? Disclosure::Open : Disclosure::Closed;
  return row;
}

// A group counts as open unless it is listed in `folded_groups`, so one the user has never touched
// starts open. Filtering overrides a fold for this build of the rows without changing `nav`, so
// the fold returns when the filter is cleared.
bool asm_open(const actions::DocNav& nav, bool filtering, TreeGroup group) {
  return filtering || std::ranges::find(nav.folded_groups, group) == nav.folded_groups.end();
}

Row asm_message(std::string text, std::uint8_t depth = 0) {
  Row row;
  row.kind = RowKind::Message;
  row.title = std::move(text);
  row.depth = depth;
  return row;
}

// "i39-mate-<kind>" when the icon set has it, else "i39-mate".
std::string_view asm_mate_icon(std::string_view kind) {
  // Spaces become hyphens and letter case is kept, so the kind "pin slot" looks up
  // "i39-mate-pin-slot".
  std::string name = "i39-mate-";
  for (const char c : kind) name += c == ' ' ? '-' : c;
  // The view returned is the icon's own name, not the local `name`, which is destroyed on return.
  // The equality test sends a glyph found under a different name to the generic icon.
  if (const auto icon = icons::glyph(name); icon && icon->name == name) return icon->name;
  return "i39-mate";
}

// "Ball 2" gives "Ball". Without a space, `find` returns npos and `substr` keeps the whole text.
// The result points into `text`, so that storage must outlive it.
std::string_view asm_first_word(std::string_view text) { return text.substr(0, text.find(' ')); }

void asm_engine_rows(const AsmSource& engine, const actions::DocNav& nav, bool filtering, std::vector<Row>& out) {
  using engine::asm_::MateFact;
  // Until facts are there, neither section header is added. An error takes precedence over a
  // running job, and with neither of them no row is added at all.
  if (!engine.loaded || engine.facts == nullptr) {
    if (engine.error) {
      out.push_back(asm_message(*engine.error));
    } else if (engine.job) {
      out.push_back(asm_message(engine.job->first + " " + engine.job->second + "\u2026"));
    }
    return;
  }
  const auto& facts = *engine.facts;
  const bool parts_open = asm_open(nav, filtering, TreeGroup::Parts);
  out.push_back(asm_header("Parts", facts.parts.size(), 2, TreeGroup::Parts, parts_open));
  // This message appears even when the group is folded, because an empty header has no disclosure
  // to open it with.
  if (facts.parts.empty()) {
    out.push_back(asm_message("No parts yet \u00b7 I inserts one", 1));
  } else if (parts_open) {
    // The mates holding each part, in mate order.
    std::unordered_map<std::uint64_t, std::vector<const MateFact*>> holding;
    // The map keeps pointers into `facts.mates`, so that vector must not change while the rows are
    // being built.
    for (const auto& mate : facts.mates) {
      // A mate still marked new holds nothing yet, but it does get its row in the Mates section
      // below.
      if (mate.new_) continue;
      // A mate may name one part twice: parts 7, 7, 9 must give a single row under 7 and one under
      // 9.
      std::unordered_set<std::uint64_t> seen;
      for (const std::uint64_t part : mate.parts) {
        if (seen.insert(part).second) holding[part].push_back(&mate);
      }
    }
    const std::unordered_set<std::uint64_t> expanded(nav.expanded.begin(), nav.expanded.end());
    const bool hint =
        engine.hint && !filtering && std::ranges::any_of(facts.parts, [](const auto& p) { return p.fixed; });
    for (const auto& part : facts.parts) {
      Row row;
      row.kind = RowKind::Instance;
      // A placed part without a name of its own goes by its label.
      const std::string& name = part.name.empty() ? part.label : part.name;
      row.title = part.waits_on ? name + " \u00b7 can't find " + *part.waits_on : name;
      row.icon = part.fixed ? "s-pin" : "m-part";
      row.id = part.id;
      row.pick = sel::Item{sel::Item::Occurrence{part.path}};
      row.target = Target{Target::Pick{*row.pick}};
      row.hidden = part.hidden;
      if (part.new_) {
        row.fresh = true;
        row.note = "(new)";
      }
      // Suppression is tested first, so a suppressed part that also waits on something shows as
      // Stale, not Warning.
      row.status = part.suppressed ? Status::Stale
                   : (part.waits_on || part.stale || part.unheld) ? Status::Warning
                   : Status::Fine;
      // One readout at most, in this order: Fixed hides any freedom chip, and "Grouped" appears
      // only when `chip_words` gives nothing.
      if (part.fixed) {
        row.meta = Meta{Meta::Readout{"Fixed"}};
      } else if (auto chip = engine::asm_::chip_words(part.free, part.can_slide, part.can_rotate)) {
        row.meta = Meta{Meta::Chip{std::move(*chip)}};
      } else if (part.group) {
        row.meta = Meta{Meta::Readout{"Grouped"}};
      }
      row.depth = 1;
      const auto held = holding.find(part.id);
      const bool has_mates = held != holding.end();
      // Filtering unfolds the mates under each part without touching `nav.expanded`.
      const bool open = filtering || expanded.contains(part.id);
      row.open = has_mates ? (open ? Disclosure::Open : Disclosure::Closed) : Disclosure::None;
      // `row` is moved from here, so the code after this reads `part` instead.
      out.push_back(std::move(row));
      if (has_mates && open) {
        // The same mate can be listed under several parts. `id` carries the part and `sub` the
        // mate, which keeps those rows apart.
        for (const MateFact* mate : held->second) {
          Row by;
          by.kind = RowKind::HeldBy;
          by.title = "Held by " + mate->words + " \u2197";
          by.id = part.id;
          by.sub = mate->id;
          by.icon = asm_mate_icon(mate->kind);
          by.pick = sel::Item{sel::Item::Mate{mate->id}};
          by.target = Target{Target::Pick{*by.pick}};
          by.depth = 2;
          out.push_back(std::move(by));
        }
      }
      if (hint && part.fixed) {
        Row tip = asm_message(std::string(kAsmHint), 1);
        tip.kind = RowKind::Hint;
        out.push_back(std::move(tip));
      }
    }
  }

  // Groups share the Mates section and its count: 2 groups and 5 mates read "Mates (7)".
  const std::size_t count = facts.groups.size() + facts.mates.size();
  const bool mates_open = asm_open(nav, filtering, TreeGroup::Mates);
  out.push_back(asm_header("Mates", count, 3, TreeGroup::Mates, mates_open));
  // Returning early is fine only while Mates is the last section; rows added after it would vanish
  // with the fold.
  if (!mates_open) return;
  for (const auto& group : facts.groups) {
    Row row;
    row.kind = RowKind::Group;
    row.title = group.name + " \u00b7 " + std::to_string(group.members.size()) + " parts";
    row.meta = Meta{Meta::Readout{"grouped"}};
    row.icon = "m-part";
    row.id = group.id;
    row.target = Target{Target::AsmGroup{group.id}};
    row.depth = 1;
    out.push_back(std::move(row));
  }
  for (const auto& mate : facts.mates) {
    Row row;
    row.kind = RowKind::Mate;
    row.title = mate.words;
    row.id = mate.id;
    row.pick = sel::Item{sel::Item::Mate{mate.id}};
    row.target = Target{Target::Pick{*row.pick}};
    row.icon = asm_mate_icon(mate.kind);
    if (mate.new_) {
      row.fresh = true;
      row.note = "(new)";
    }
    // What the mate waits for comes first, then a driving value, then the plain kind words.
    std::string readout = mate.waiting ? *mate.waiting : mate.value ? "driven " + *mate.value : mate.kind_words();
    row.meta = Meta{Meta::Readout{std::move(readout)}};
    // The order matters: a mate that is both waiting and has a problem shows Warning, while a
    // problem outranks staleness.
    row.status = mate.suppressed ? Status::Stale
                 : mate.waiting ? Status::Warning
                 : mate.problem ? Status::Failed
                 : mate.stale   ? Status::Warning
                 : Status::Fine;
    row.depth = 1;
    out.push_back(std::move(row));
  }
}

void asm_starter_rows(const state::document::Document& doc, const actions::DocNav& nav, bool filtering,
                      std::vector<Row>& out) {
  using model::FeatureKind;
  const auto& features = doc.model.features;
  const auto& meshes = doc.model.parts;
  const auto of_kind = [&](FeatureKind kind) {
    return static_cast<std::size_t>(std::ranges::count(features, kind, &model::Feature::kind));
  };
  const bool parts_open = asm_open(nav, filtering, TreeGroup::Parts);
  out.push_back(asm_header("Parts", of_kind(FeatureKind::Part), 2, TreeGroup::Parts, parts_open));
  if (parts_open) {
    // The first Part in feature order stands as the fixed one, and reordering the features moves
    // the pin.
    bool first = true;
    for (std::size_t i = 0; i < features.size(); ++i) {
      const auto& feature = features[i];
      if (feature.kind != FeatureKind::Part) continue;
      Row row = *feature_row(doc, i);
      row.title = feature.name;
      row.depth = 1;
      row.icon = first ? "s-pin" : "m-part";
      // The bounds check guards `meshes[mesh]` below. A part without a valid mesh still gets its
      // row, but with no pick, hidden flag or readout set here.
      if (!feature.parts.empty() && feature.parts.front() < meshes.size()) {
        const std::size_t mesh = feature.parts.front();
        row.pick = sel::Item{
            sel::Item::Body{{std::numeric_limits<std::uint64_t>::max(), static_cast<std::uint32_t>(mesh)}}};
        row.hidden = !meshes[mesh].shown;
        if (first) {
          row.meta = Meta{Meta::Readout{"Fixed"}};
        } else if (const auto words = freedom(features, mesh)) {
          row.meta = Meta{Meta::Chip{std::string(*words)}};
        }
      }
      // Cleared even if the first part had no mesh, so the next part never takes over the pin.
      first = false;
      out.push_back(std::move(row));
    }
  }
  const bool mates_open = asm_open(nav, filtering, TreeGroup::Mates);
  out.push_back(asm_header("Mates", of_kind(FeatureKind::Mate), 3, TreeGroup::Mates, mates_open));
  if (mates_open) {
    constexpr std::pair<std::string_view, std::string_view> kStarterMateIcons[] = {
        {"Ball", "i39-mate-ball"},         {"Slider", "i39-mate-slider"},
        {"Planar", "i39-mate-planar"},     {"Fastened", "i39-mate-fastened"},
        {"Revolute", "i39-mate-revolute"}, {"Cylindrical", "i39-mate-cylindrical"}};
    for (std::size_t i = 0; i < features.size(); ++i) {
      if (features[i].kind != FeatureKind::Mate) continue;
      Row row = *feature_row(doc, i);
      row.title = features[i].name;
      row.depth = 1;
      const std::string_view word = asm_first_word(features[i].name);
      // The match is case-sensitive on the first word of the feature's name, so a renamed mate can
      // fall back to the generic icon.
      const auto icon = std::ranges::find(kStarterMateIcons, word, &std::pair<std::string_view, std::string_view>::first);
      row.icon = icon == std::end(kStarterMateIcons) ? std::string_view("i39-mate") : icon->second;
      out.push_back(std::move(row));
    }
  }
  // Features of other kinds follow both sections in feature order and ignore their folds.
  for (std::size_t i = 0; i < features.size(); ++i) {
    if (features[i].kind != FeatureKind::Part && features[i].kind != FeatureKind::Mate) out.push_back(*feature_row(doc, i));
  }
}

}  // namespace

// Only a mate's second part is treated as the one it leaves free to move. Mates with other first
// words are passed over, so with "Fastened 1" on parts 0, 2 and then "Slider 1" on 1, 2, part 2
// gets "1 free · slide". The first recognised mate wins; freedoms are not combined. The views
// point to string literals, so they stay valid after `rows` is gone.
std::optional<std::string_view> freedom(const std::vector<model::Feature>& rows, std::size_t part) {
  for (const auto& row : rows) {
    if (row.kind != model::FeatureKind::Mate || row.parts.size() < 2 || row.parts[1] != part || row.state == model::FeatureState::Suppressed) continue;
    const std::string_view word = asm_first_word(row.name);
    if (word == "Ball") return "3 free \u00b7 rotate";
    if (word == "Slider") return "1 free \u00b7 slide";
    if (word == "Revolute") return "1 free \u00b7 rotate";
  }
  return std::nullopt;
}

// Rows are appended, so whatever `out` already holds stays in front. `source.doc` is dereferenced
// only without an assembly, and must then be set.
void assembly_rows(const Source& source, const actions::DocNav& nav, bool filtering, std::vector<Row>& out) {
  if (source.assembly) {
    asm_engine_rows(*source.assembly, nav, filtering, out);
  } else {
    asm_starter_rows(*source.doc, nav, filtering, out);
  }
}

}  // namespace tarnel_fe::navigator::tree
