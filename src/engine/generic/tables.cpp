// Schema form tables, lists and labels: the position table of a table pattern and the copies of a variable
// pattern with their columns and note, list fields, labels of references and the sentence of a refused pick.
#include <algorithm>
#include <array>
#include <map>

#include "../command/reads.hpp"
#include "reads.hpp"
#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/sketch/dimension_names.hpp"

namespace tarnel_fe::engine::generic {

namespace {

namespace fk = ombric_part::feature;
using ombric_part::schema::PickCount;
using ombric_part::schema::PickType;

using command::reads::DEGREES_PER_RADIAN;
using ombric_core::form::RADIANS_PER_DEGREE;
// Within this of the feature's own value a typed cell is that value.
constexpr double OWN_VALUE_TOLERANCE = 1e-9;

using reads::feature_in;

// The name the navigator gives the feature wins; the part's own label is the fallback. Titles,
// notes and refusals in these sources take feature names from here, so one feature reads the same
// in all of them.
std::string feature_label(const ombric_part::part::Part& part, std::uint64_t id) {
  if (auto named = navigator::look::name(part, id)) return std::move(*named);
  return part.feature_label(id);
}

// The feature's current value of the field; none when the feature or the field is missing.
std::optional<double> own_value(const ombric_part::part::Part& part, std::uint64_t id, std::string_view field) {
  // A missing feature or field gives no value rather than 0, and the callers differ on that: grid
  // shows 0 for it, while set_cell then has nothing to compare with and stores what was typed.
  const auto* feature = feature_in(part, id);
  if (feature == nullptr) return std::nullopt;
  for (const auto& f : feature->kind.fields())
    if (f.name == field) return f.value;
  return std::nullopt;
}

// Null both for a form without a schema and for a schema of another kind, so a caller can test
// this one pointer to choose its branch. The pointer leads into the form's own schema: writing
// through it edits the form.
fk::FeatureKind::TablePattern* table_of(ombric_core::form::Form& form) {
  return form.schema ? form.schema->kind.as<fk::FeatureKind::TablePattern>() : nullptr;
}
fk::FeatureKind::VariablePattern* copies_of(ombric_core::form::Form& form) {
  return form.schema ? form.schema->kind.as<fk::FeatureKind::VariablePattern>() : nullptr;
}

// Wraps the placement in a Ref so that ref_label names it. ref_label calls back here for axes
// built from planes; that ends after one step, because its placement branch never returns to this
// function.
std::string placement_label(const ombric_part::part::Part& part, const fk::Placement& placement) {
  return ref_label(part, Ref{Ref::Placement{placement}});
}

// "a sketch" or "sketches": the words of a pick type for one pick or many.
std::string_view type_words(PickType type, PickCount count) {
  struct Words {
    std::string_view one, many;
  };
  // Indexed by the numeric value of PickType, so the rows must stay in the order of that enum.
  // Some rows repeat the same words for different types, which refusal relies on folding when they
  // stand side by side.
  constexpr std::array<Words, 20> WORDS{{
      {"a sketch", "sketches"},
      {"a region of a sketch", "regions of sketches"},
      {"a face", "faces"},
      {"a plane or flat face", "planes or flat faces"},
      {"a round face", "round faces"},
      {"an edge", "edges"},
      {"a straight edge", "straight edges"},
      {"a round edge (a rim)", "round edges"},
      {"a corner", "corners"},
      {"an axis", "axes"},
      {"a path", "paths"},
      {"a feature", "features"},
      {"a part", "parts"},
      {"a region of a sketch", "regions of sketches"},
      {"a face", "faces"},
      {"a line of the sketch", "lines of the sketch"},
      {"a direction", "directions"},
      {"a line", "lines"},
      {"a point", "points"},
      {"a face, edge or corner", "faces, edges or corners"},
  }};
  const auto i = static_cast<std::size_t>(type);
  // A type past the table gives empty words instead of a read past its end.
  if (i >= WORDS.size()) return {};
  return count == PickCount::Many ? WORDS[i].many : WORDS[i].one;
}

// Only a picked feature or a picked sketch can stand for a seed. Any other item gives none, and
// refusal then skips its check for patterns.
std::optional<std::uint64_t> seed_of(const Item& item) {
  if (const auto* f = std::get_if<Item::Feature>(&item.value)) return f->id;
  if (const auto* s = std::get_if<Item::Sketch>(&item.value)) return s->id;
  return std::nullopt;
}

}  // namespace

// Lists what a copy may change: the fields of each seed, then those of the sketches the seeds
// depend on directly. grid and set_cell both call this and match columns by position, so the order
// must depend only on the part and the seeds.
std::vector<VariableColumn> variable_columns(const ombric_part::part::Part& part, std::span<const std::uint64_t> seeds) {
  std::vector<std::uint64_t> listed(seeds.begin(), seeds.end());
  // Walks the seeds and not the growing list, so sketches found here are not searched for
  // dependencies of their own.
  for (const std::uint64_t seed : seeds) {
    const auto* feature = feature_in(part, seed);
    if (feature == nullptr) continue;
    for (const std::uint64_t id : feature->dependencies()) {
      const auto* used = feature_in(part, id);
      if (used == nullptr || used->kind.as<fk::FeatureKind::Sketch>() == nullptr) continue;
      // Two seeds drawn from one sketch add its columns once, and a sketch that is itself a seed
      // keeps its earlier place.
      if (std::ranges::find(listed, id) == listed.end()) listed.push_back(id);
    }
  }
  std::vector<VariableColumn> columns;
  for (const std::uint64_t id : listed) {
    const auto* feature = feature_in(part, id);
    if (feature == nullptr) continue;
    const std::string label = feature_label(part, id);
    const auto fields = feature->kind.fields();
    // A sketch's dimensions by their names in the sketch.
    std::map<std::string, std::string, std::less<>> dimension_titles;
    if (const auto* sketch = feature->kind.as<fk::FeatureKind::Sketch>(); sketch != nullptr && sketch->sketch) {
      std::vector<std::uint64_t> ids;
      for (const auto& field : fields) {
        // Dimension fields are named 'd' and a number: "d12" gives id 12. A name such as "depth"
        // also starts with 'd' but fails the digit test below, and whatever n then holds is
        // dropped.
        if (field.name.size() < 2 || field.name.front() != 'd') continue;
        std::uint64_t n = 0;
        bool digits = true;
        for (const char c : std::string_view(field.name).substr(1)) {
          digits = digits && c >= '0' && c <= '9';
          n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (digits) ids.push_back(n);
      }
      for (auto& [dimension, title] : sketch::props::names_in(*sketch->sketch, ids))
        if (dimension) {
          // Rebuilds the field name from the id, so 12 becomes "d12" again and the lookup below
          // finds the title under the field's own name.
          std::string key(1, 'd');
          key += std::to_string(*dimension);
          dimension_titles.emplace(std::move(key), std::move(title));
        }
    }
    for (const auto& field : fields) {
      const auto named = dimension_titles.find(field.name);
      // Fields without a title in the sketch, and all fields of features that are not sketches,
      // keep their plain name. The column still carries field.name as its key; only the title
      // shown changes.
      const std::string& word = named != dimension_titles.end() ? named->second : field.name;
      columns.push_back(VariableColumn{id, field.name, field.unit, label + " " + word});
    }
  }
  return columns;
}

// Gives the form's rows as numbers to show, or none when the form is neither kind of pattern.
// Lengths pass through as stored, while angles leave here in degrees and come back in degrees
// through set_cell.
std::optional<Grid> grid(const ombric_part::part::Part& part, const ombric_core::form::Form& form) {
  if (!form.schema) return std::nullopt;
  const auto& kind = form.schema->kind;
  if (const auto* table = kind.as<fk::FeatureKind::TablePattern>()) {
    Grid out;
    out.columns = {{"X", fk::Unit::Length}, {"Y", fk::Unit::Length}};
    for (const auto& p : table->points) out.cells.push_back({p.x, p.y});
    out.position_table = true;
    return out;
  }
  const auto* pattern = kind.as<fk::FeatureKind::VariablePattern>();
  if (pattern == nullptr) return std::nullopt;
  Grid out;
  const auto columns = variable_columns(part, pattern->seeds);
  // Each column's own value, read once: the feature's value of the field, else 0.
  std::vector<double> own;
  own.reserve(columns.size());
  for (const auto& column : columns) {
    out.columns.emplace_back(column.title, column.unit);
    own.push_back(own_value(part, column.feature, column.field).value_or(0.0));
  }
  out.cells.reserve(pattern->rows.size());
  for (const auto& row : pattern->rows) {
    // Each row starts from the features' own values, and only the cells with an override differ. A
    // row with no overrides therefore shows an exact copy.
    std::vector<double> cells = own;
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const auto over = std::ranges::find_if(row, [&](const fk::Override& o) {
        return o.feature == columns[c].feature && o.field == columns[c].field;
      });
      if (over != row.end()) cells[c] = over->value;
      // Runs after the override is applied, since the own value and the override are both stored
      // in radians. A stored 0.5236 shows as about 30.
      if (columns[c].unit == fk::Unit::Radians) cells[c] *= DEGREES_PER_RADIAN;
    }
    out.cells.push_back(std::move(cells));
  }
  // Collects one sentence for each seed whose position a copy cannot change, joined with "; ". The
  // note stays unset when there is none.
  std::string note;
  for (const std::uint64_t seed : pattern->seeds) {
    const auto* feature = feature_in(part, seed);
    if (feature == nullptr) continue;
    std::string sentence;
    if (feature->kind.key() == "hole") {
      sentence = feature_label(part, seed) +
                 " is placed by clicks: a copy can change its size, not where it goes \u00b7 Dimension positions on "
                 "its panel lets a copy move it";
    } else if (const auto* hole = feature->kind.as<fk::FeatureKind::SketchHole>()) {
      // A sketch hole moves only through the dimensions of its sketch. If no column belongs to
      // that sketch, nothing in the table can shift the hole, and the note says so.
      if (std::ranges::none_of(columns, [&](const VariableColumn& c) { return c.feature == hole->sketch; }))
        sentence = feature_label(part, seed) +
                   " sits at points no dimension places: a copy can change its size, not where it goes \u00b7 "
                   "dimension the points in " +
                   feature_label(part, hole->sketch) + " to let a copy move it";
    }
    if (sentence.empty()) continue;
    if (!note.empty()) note += "; ";
    note += sentence;
  }
  if (!note.empty()) out.note = std::move(note);
  return out;
}

// Writes one typed cell back into the form. A row or column out of range leaves the form as it
// was, and so does a form of another kind.
void set_cell(const ombric_part::part::Part& part, ombric_core::form::Form& form, std::size_t row, std::size_t column,
              double value) {
  if (auto* table = table_of(form)) {
    // The table has the columns X and Y only; a column past them is no cell.
    if (row >= table->points.size() || column > 1) return;
    (column == 0 ? table->points[row].x : table->points[row].y) = value;
    return;
  }
  auto* pattern = copies_of(form);
  if (pattern == nullptr) return;
  // The columns are worked out again from the same part and seeds as in grid, so the index means
  // the column that was shown.
  const auto columns = variable_columns(part, pattern->seeds);
  if (column >= columns.size() || row >= pattern->rows.size()) return;
  const auto& at = columns[column];
  const auto own = own_value(part, at.feature, at.field);
  auto& cells = pattern->rows[row];
  // The old override goes first, whatever was typed. That leaves at most one per feature and
  // field, and typing the feature's own value clears the cell.
  std::erase_if(cells, [&](const fk::Override& o) { return o.feature == at.feature && o.field == at.field; });
  const double stored = at.unit == fk::Unit::Radians ? value * RADIANS_PER_DEGREE : value;
  // Compared in stored units, after degrees became radians. With an own value of 10, typing 10
  // stores nothing, so the copy goes on following the feature if that value changes later; typing
  // 12 stores an override of 12.
  if (own && std::abs(*own - stored) <= OWN_VALUE_TOLERANCE) return;
  cells.push_back(fk::Override{at.feature, at.field, stored});
}

// A new position goes one step along X from the last one, so it does not land on top of it. With a
// step of 10, a last point of (20, 5) is followed by (30, 5). The first point of an empty table is
// the origin.
void add_row(ombric_core::form::Form& form) {
  if (auto* table = table_of(form)) {
    if (table->points.empty()) {
      table->points.push_back({0.0, 0.0});
      return;
    }
    const double step = ombric_core::sketch_mode::starting_length_in(ombric_core::sketch_mode::LENGTH, 10.0);
    const auto last = table->points.back();
    table->points.push_back({last.x + step, last.y});
    return;
  }
  // An empty row holds no overrides, so the new copy starts out equal to the seeds.
  if (auto* pattern = copies_of(form)) pattern->rows.emplace_back();
}

void remove_row(ombric_core::form::Form& form, std::size_t row) {
  if (auto* table = table_of(form)) {
    // The last remaining position is never removed. The rows of a variable pattern have no such
    // floor and can go down to none.
    if (row < table->points.size() && table->points.size() > 1)
      table->points.erase(table->points.begin() + static_cast<std::ptrdiff_t>(row));
    return;
  }
  if (auto* pattern = copies_of(form); pattern != nullptr && row < pattern->rows.size())
    pattern->rows.erase(pattern->rows.begin() + static_cast<std::ptrdiff_t>(row));
}

// Lists what the slot can take, with labels for display. A form without a schema or its info, or a
// slot past the last one, gives an empty list.
std::vector<std::pair<Ref, std::string>> candidates(const ombric_part::part::Part& part,
                                                    const ombric_core::form::Form& form, std::size_t slot) {
  if (!form.schema || form.schema->info == nullptr || slot >= form.schema->info->picks.size()) return {};
  const auto& pick_slot = form.schema->info->picks[slot];
  auto listed = form.schema->candidates(part, form.editing, pick_slot.accepts);
  // can_pattern answers with a reason when a feature cannot be repeated, so a value here means the
  // entry is left out.
  if (pick_slot.name == "seeds")
    std::erase_if(listed, [&part](const auto& entry) {
      const auto id = std::get_if<Ref::Feature>(&entry.first.kind);
      return id != nullptr && part.can_pattern(id->id).has_value();
    });
  // Feature entries are renamed with the navigator's names; other entries keep the label the
  // schema gave them.
  for (auto& [ref, label] : listed)
    if (const auto* f = std::get_if<Ref::Feature>(&ref.kind)) label = feature_label(part, f->id);
  return listed;
}

void choose_listed(const ombric_part::part::Part& part, ombric_core::form::Form& form, std::size_t slot,
                   std::size_t candidate) {
  if (!form.schema || form.schema->info == nullptr || slot >= form.schema->info->picks.size()) return;
  const auto& pick_slot = form.schema->info->picks[slot];
  const auto listed = form.schema->candidates(part, form.editing, pick_slot.accepts);
  if (candidate >= listed.size()) return;
  const Ref& ref = listed[candidate].first;
  // A slot for many picks adds or drops the entry, while a slot for one has its pick replaced. The
  // outcome is discarded, so a pick the schema turns down is not reported from here.
  if (pick_slot.count == PickCount::Many)
    (void)form.schema->toggle(pick_slot.name, ref);
  else
    (void)form.schema->set(pick_slot.name, std::span(&ref, 1));
}

// Tries the kinds of reference that have a name of their own here, and leaves the rest to the
// label of the schema form.
std::string ref_label(const ombric_part::part::Part& part, const Ref& ref) {
  if (const auto* f = std::get_if<Ref::Feature>(&ref.kind)) return feature_label(part, f->id);
  if (const auto* placement = std::get_if<Ref::Placement>(&ref.kind)) {
    // The names stand in the order of StandardPlane's indices, since the position in this array is
    // what the loop passes to placement.
    constexpr std::array<std::string_view, 3> ORIGIN{"Front plane", "Top plane", "Right plane"};
    for (std::size_t i = 0; i < ORIGIN.size(); ++i)
      if (placement->placement == ombric_core::form::StandardPlane::placement(i)) return std::string(ORIGIN[i]);
    if (const auto* datum = std::get_if<fk::Placement::Datum>(&placement->placement.kind))
      return feature_label(part, datum->feature);
  }
  if (const auto* axis = std::get_if<Ref::Axis>(&ref.kind)) {
    if (const auto* datum = std::get_if<fk::AxisRef::Datum>(&axis->axis.kind)) return feature_label(part, datum->feature);
    // An axis where two planes meet is named by both, as in "Front plane × Top plane".
    if (const auto* planes = std::get_if<fk::AxisRef::Planes>(&axis->axis.kind))
      return placement_label(part, planes->first) + " \u00d7 " + placement_label(part, planes->second);
    if (const auto* normal = std::get_if<fk::AxisRef::Normal>(&axis->axis.kind))
      return "normal to " + placement_label(part, normal->plane) + " through " + part.vertex_label(normal->through);
  }
  return ombric_core::schema_form::label(part, ref);
}

// Looks for the most exact reason first: why a feature cannot be repeated, then the error of a
// slot that could read the item, and last a list of what the visible slots take.
std::string refusal(const ombric_part::part::Part& part, const ombric_core::form::Form& form, const Item& item,
                    std::string_view title, std::string_view name) {
  const auto* s = form.schema ? &*form.schema : nullptr;
  // A schema without info has no slots to look through, so it is treated like no schema and ends
  // in the plain "can't use" sentence.
  if (s != nullptr && s->info == nullptr) s = nullptr;
  std::vector<const ombric_part::schema::PickSlot*> shown;
  if (s != nullptr)
    for (const auto& slot : s->info->picks)
      if (s->shown(slot.shown_when)) shown.push_back(&slot);

  // A feature that cannot be repeated, offered to a pattern.
  const auto seed = seed_of(item);
  if (seed && std::ranges::any_of(shown, [](const auto* slot) { return slot->name == "seeds"; })) {
    if (auto reason = part.can_pattern(*seed)) {
      const std::string plain = part.feature_label(*seed);
      // The reason may open with the part's plain label. That prefix is swapped for the
      // navigator's name, so the sentence uses the name the user sees.
      if (!plain.empty() && reason->starts_with(plain)) reason->replace(0, plain.size(), feature_label(part, *seed));
      return std::string(title) + " \u00b7 " + *reason;
    }
  }
  std::string tail;
  // What the form still asks for closes each of the sentences built below, but not the pattern
  // reason above.
  if (const auto line = ask(form)) tail = " \u00b7 " + *line;
  const auto cannot = [&](std::string_view why) {
    std::string out = std::string(title) + " can't use " + std::string(name);
    if (!why.empty()) out += ": " + std::string(why);
    return out + tail;
  };
  if (s == nullptr || shown.empty()) return cannot({});

  bool converted = false;
  for (const auto* slot : shown) {
    const auto ref = as_ref(part, *s, slot->accepts, item);
    if (!ref) continue;
    converted = true;
    // The toggle runs on a copy, because finding the reason must not change the form's picks. The
    // first slot that fails with a text supplies it.
    auto trial = *s;
    if (auto toggled = trial.toggle(slot->name, *ref); !toggled && !toggled.error().empty())
      return cannot(toggled.error());
  }
  // Some slot could read the item but none gave a reason. Listing the accepted types would mislead
  // here, as the item is of a type that fits.
  if (converted) return cannot({});

  std::vector<std::string_view> words;
  for (const auto* slot : shown) {
    const auto word = type_words(slot->accepts, slot->count);
    // Only neighbouring repeats are folded, so two face slots in a row say "a face" once.
    if (words.empty() || words.back() != word) words.push_back(word);
  }
  std::string listed;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Commas between the words and "and" before the last: three give "a sketch, a face and an
    // edge", two give "a sketch and a face".
    if (i > 0) listed += i + 1 == words.size() ? " and " : ", ";
    listed += words[i];
  }
  const std::string_view kind = ombric_core::selection::item::singular(item.kind());
  // The article goes by the first letter alone: "an edge", "a face".
  const bool vowel = !kind.empty() && std::string_view("aeiou").find(kind.front()) != std::string_view::npos;
  return std::string(title) + " takes " + listed + ", not " + (vowel ? "an " : "a ") + std::string(kind) + tail;
}

}  // namespace tarnel_fe::engine::generic
