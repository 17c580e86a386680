// Documents: making one, sketch planes of standard planes and flat faces, the armed command's options, value
// targets, the provisional tree row and the row edits that become undo payloads.
#include "tarnel_fe/state/document.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "tarnel_fe/box_impl.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/viewport/nav.hpp"

namespace tarnel_fe::state::document {

namespace {

// Builds documents and carries out edits on them, handing back a record of what changed from each
// row edit and from closing a sketch. A Target names one number: a Param target leads to
// model.params, a Command target to the armed command's values and bound lists. set() and bind()
// write there, while was(), formula() and value_kind() read there, so was() has to run before a
// write to catch the old state. append() and remove_rows() keep the feature rows and the rollback
// mark in step. Sketch planes take their up direction from up_of().
std::atomic<std::uint64_t> next_doc_id{0};

// Floor of vector lengths divided by (2^-23).
constexpr float kTinyLength = 1.1920929e-7f;
// cos 1°: the most a flat face's triangles may tilt from their mean normal.
constexpr float kFlatCosine = 0.99984771f;

F3 sub(F3 a, F3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
F3 cross(F3 a, F3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dot(F3 a, F3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(F3 a) { return std::sqrt(dot(a, a)); }
F3 scaled(F3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }

// The first match wins, and null means no parameter has the name; each caller here tests for it.
// The pointer reaches into model.params, so it must not be kept while that list changes.
const model::Param* param_named(const model::Model& model, std::string_view name) {
  for (const auto& p : model.params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}
model::Param* param_named(model::Model& model, std::string_view name) {
  for (auto& p : model.params) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

// The tree rows armed verbs make: verb, row word, kind, icon.
struct ProvisionalRow {
  // provisional() looks a row up by verb, after turning a removing extrude or revolve into its
  // cut. word is what the tree shows, and it may differ from the verb.
  std::string_view verb, word;
  model::FeatureKind kind;
  std::string_view icon;
};
// Verbs that share a kind also share one running number: Section and Projected both count View
// rows, so with one view in the model either of them reads "View 2".
constexpr ProvisionalRow kProvisionalRows[] = {
    {"Extrude", "Extrude", model::FeatureKind::Extrude, "i17-extrude"},
    {"Cut", "Cut", model::FeatureKind::Cut, "i18-cut"},
    {"Revolve", "Revolve", model::FeatureKind::Revolve, "i19-revolve"},
    {"Revolve cut", "Revolve cut", model::FeatureKind::RevolveCut, "i20-revolve-cut"},
    {"Fillet", "Fillet", model::FeatureKind::Fillet, "i23-fillet"},
    {"Chamfer", "Chamfer", model::FeatureKind::Chamfer, "i24-chamfer"},
    {"Shell", "Shell", model::FeatureKind::Shell, "i25-shell"},
    {"Hole", "Hole", model::FeatureKind::Hole, "i26-hole"},
    {"Mirror", "Mirror", model::FeatureKind::Mirror, "i32-mirror"},
    {"Pattern", "Pattern", model::FeatureKind::Pattern, "i30-linear-pattern"},
    {"Plane", "Plane", model::FeatureKind::Plane, "i36-plane"},
    {"Axis", "Plane", model::FeatureKind::Plane, "i36-plane"},
    {"Insert", "Part", model::FeatureKind::Part, "m-part"},
    {"Mate", "Mate", model::FeatureKind::Mate, "i39-mate"},
    {"Section", "View", model::FeatureKind::View, "n-projected-view"},
    {"Projected", "View", model::FeatureKind::View, "n-projected-view"},
};

// Width over height of the canvas the window layout gives a 1440 × 900 window.
float start_aspect() {
  // The live window is not consulted, so the home camera of a new document does not depend on the
  // window's size.
  const layout::Rect canvas = layout::bench({0, 0, 1440, 900}, {}).canvas;
  return canvas.width() / canvas.height();
}

// Indexes 0 to 2 are shifts along an axis and 3 to 5 turns about one, the same split value_kind()
// uses to choose length or angle. A higher index gives "?" instead of reading past the table.
std::string_view axis_letter(std::uint8_t axis) {
  static constexpr std::string_view kLetters[] = {"X", "Y", "Z", "Rx", "Ry", "Rz"};
  return axis < 6 ? kLetters[axis] : "?";
}

}  // namespace

// fetch_add returns the value before the addition, so the first id is 0 and no two calls share
// one, even across threads. Relaxed order is enough because the counter publishes no other data.
DocId DocId::next() { return DocId{next_doc_id.fetch_add(1, std::memory_order_relaxed)}; }

std::string DocId::slot() const { return std::to_string(value); }

F3 up_of(F3 n) {
  // Expects a unit normal. Rounding can leave a component slightly above 1, for which asin would
  // give NaN, hence the clamp.
  const float el = std::asin(std::clamp(n[2], -1.0f, 1.0f));
  const float az = viewport::nav::azimuth_rad(n[0], n[1]);
  // For an upright plane n[2] is 0, so the elevation is 0 and up is (0, 0, 1) whatever the
  // azimuth. For a normal along Z the cosine vanishes and the azimuth alone turns up within the XY
  // plane.
  return {-std::sin(az) * std::sin(el), std::cos(az) * std::sin(el), std::cos(el)};
}

SketchPlane SketchPlane::reference(viewport::scene::RefPlane plane) {
  using viewport::scene::RefPlane;
  SketchPlane p;
  switch (plane) {
    case RefPlane::Front:
      p.name = "Front plane";
      p.normal = {0, -1, 0};
      break;
    case RefPlane::Right:
      p.name = "Right plane";
      p.normal = {1, 0, 0};
      break;
    case RefPlane::Top:
      p.name = "Top plane";
      p.normal = {0, 0, 1};
      break;
  }
  // Has to follow the switch, since up is derived from the normal chosen there. The origin is left
  // at its default.
  p.up = up_of(p.normal);
  return p;
}

// Works in two passes: the first sums the triangles' cross products into a mean normal, the second
// checks each triangle against it and gathers the centroid. The result is empty for a part index
// out of range, a face without usable triangles, or one that is not flat.
std::optional<SketchPlane> SketchPlane::face(const model::Model& model, std::size_t part, std::uint32_t face) {
  if (part >= model.parts.size()) return std::nullopt;
  const model::Part& shown = model.parts[part];
  const auto& mesh = shown.mesh;
  // Triangles and face ids are parallel lists; if their lengths differ, only the common part is
  // read.
  const std::size_t n = std::min(mesh.triangles.size(), mesh.face_ids.size());
  // Cross products of the face's triangles, with their corner sums.
  std::vector<std::pair<F3, F3>> tris;
  F3 sum{};
  for (std::size_t t = 0; t < n; ++t) {
    if (mesh.face_ids[t] != face) continue;
    const auto& tri = mesh.triangles[t];
    // A triangle with a corner index outside the positions is skipped; the rest of the face still
    // counts.
    if (tri[0] >= mesh.positions.size() || tri[1] >= mesh.positions.size() || tri[2] >= mesh.positions.size()) {
      continue;
    }
    const F3 a = mesh.positions[tri[0]], b = mesh.positions[tri[1]], c = mesh.positions[tri[2]];
    // The cross product points along the triangle's normal and is twice its area long, so plain
    // addition already weights the mean normal by area.
    const F3 ct = cross(sub(b, a), sub(c, a));
    tris.emplace_back(ct, F3{a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]});
    sum = {sum[0] + ct[0], sum[1] + ct[1], sum[2] + ct[2]};
  }
  if (tris.empty()) return std::nullopt;
  // If the triangles' normals cancel out, the floor prevents a division by zero. The normal then
  // stays near zero and the flatness test below turns the face down.
  const F3 normal = scaled(sum, 1.0f / std::max(length(sum), kTinyLength));
  F3 weighted{};
  float area = 0;
  for (const auto& [ct, corners] : tris) {
    // This length, twice the area, is the weight of the triangle's centre. A triangle of zero
    // length gives a dot product of 0 and fails the test, so whatever passes adds to area and the
    // division at the end has a nonzero divisor.
    const float len = length(ct);
    // Written so that a NaN corner fails too.
    if (!(dot(scaled(ct, 1.0f / std::max(len, kTinyLength)), normal) >= kFlatCosine)) return std::nullopt;
    const F3 centre = scaled(corners, 1.0f / 3.0f);
    // Weighted by area, so a finely split corner does not pull the origin towards itself. With
    // weights 2 and 6 and centres at x = 0 and x = 4, the origin lands at (0 + 24) / 8 = 3.
    weighted = {weighted[0] + centre[0] * len, weighted[1] + centre[1] * len, weighted[2] + centre[2] * len};
    area += len;
  }
  const float ax = std::abs(normal[0]), ay = std::abs(normal[1]), az = std::abs(normal[2]);
  // Picks the axis with the largest normal component. On a tie Y beats X and Z beats both. For
  // (0.6, 0, 0.8) X wins over Y first, then Z wins over X, and the face is called "top".
  int axis = ax <= ay ? 1 : 0;
  if ((axis == 1 ? ay : ax) <= az) axis = 2;
  // Stays for faces along X in both directions, which are not told apart by name.
  std::string_view word = "end";
  if (axis == 2) {
    word = normal[2] >= 0 ? "top" : "bottom";
  } else if (axis == 1) {
    word = normal[1] >= 0 ? "back" : "front";
  }
  SketchPlane p;
  p.name = shown.name + " " + std::string(word) + " face";
  // The weights are twice the areas in both the sum and the divisor, so the factor cancels out.
  p.origin = scaled(weighted, 1.0f / area);
  p.normal = normal;
  p.up = up_of(normal);
  return p;
}

// Only a standard plane or a picked face can carry a sketch plane here; a datum plane or any other
// item gives nothing.
std::optional<SketchPlane> SketchPlane::of(const model::Model& model, const Item& item) {
  using ombric_core::form::StandardPlane;
  if (const auto* plane = std::get_if<Item::Plane>(&item.value)) {
    const auto* standard = std::get_if<ombric_core::selection::item::PlaneItem::Standard>(&plane->plane.value);
    if (!standard) return std::nullopt;
    switch (standard->plane.value) {
      case StandardPlane::Front:
        return reference(viewport::scene::RefPlane::Front);
      case StandardPlane::Top:
        return reference(viewport::scene::RefPlane::Top);
      case StandardPlane::Right:
        return reference(viewport::scene::RefPlane::Right);
    }
    return std::nullopt;
  }
  if (const auto* pick = std::get_if<Item::Pick>(&item.value)) {
    const auto* face = std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value);
    // The pick's feature number serves as an index into model.parts, so it is checked against
    // their count. The tag must fit 32 bits: cut down without this test, 0x100000001 would become
    // 1 and name another face.
    if (!face || face->face.feature >= model.parts.size() || face->face.tag > 0xffffffffull) return std::nullopt;
    // Needs the qualified name, because the local variable face hides the function.
    return SketchPlane::face(model, static_cast<std::size_t>(face->face.feature),
                             static_cast<std::uint32_t>(face->face.tag));
  }
  return std::nullopt;
}

// Features, sketches and datum planes lead back to a feature row. A standard plane or a picked
// piece of geometry has no such id here and gives nothing.
std::optional<std::uint64_t> feature_of(const Item& item) {
  if (const auto* f = std::get_if<Item::Feature>(&item.value)) return f->id;
  if (const auto* s = std::get_if<Item::Sketch>(&item.value)) return s->id;
  if (const auto* p = std::get_if<Item::Plane>(&item.value)) {
    if (const auto* d = std::get_if<ombric_core::selection::item::PlaneItem::Datum>(&p->plane.value)) {
      return d->feature;
    }
  }
  return std::nullopt;
}

// armed.options holds slots while callers ask by label, so the command's table translates one into
// the other. The first slot with the label decides; an unknown command or label counts as off.
bool Armed::on(const Armed& armed, std::string_view option) {
  const auto* row = commands::command_row(armed.command);
  if (row == nullptr) return false;
  for (const auto& verb : row->slots) {
    if (verb.label == option) return std::ranges::find(armed.options, verb.slot) != armed.options.end();
  }
  return false;
}

// The view may borrow text held by the target, so it must not outlive it; was() and reads() copy
// it at once.
std::string_view Target::name(const Target& target) {
  using namespace target;
  return std::visit(
      [](const auto& t) -> std::string_view {
        using T = std::decay_t<decltype(t)>;
        if constexpr (std::is_same_v<T, Param>) {
          return t.name;
        } else if constexpr (std::is_same_v<T, Command>) {
          return t.field;
        } else if constexpr (std::is_same_v<T, Place> || std::is_same_v<T, Position>) {
          // These targets have three axes only, so index 3 reads "?" here where an assembly
          // position would read "Rx".
          return t.axis < 3 ? axis_letter(t.axis) : "?";
        } else if constexpr (std::is_same_v<T, AsmPosition>) {
          return axis_letter(t.axis);
        } else if constexpr (std::is_same_v<T, Mate>) {
          static constexpr std::string_view kFields[] = {"Offset", "Least", "Most", "Clocking"};
          // A field beyond the table reads "Most" instead of indexing past its end.
          return t.field < 4 ? kFields[t.field] : "Most";
        } else if constexpr (std::is_same_v<T, Setting>) {
          return t.name;
        } else if constexpr (std::is_same_v<T, SketchDimension>) {
          return "Dimension";
        } else if constexpr (std::is_same_v<T, SectionOffset>) {
          return "Offset";
        } else if constexpr (std::is_same_v<T, DraftAngle>) {
          return "Draft angle";
        } else if constexpr (std::is_same_v<T, Sketch>) {
          return std::visit(
              [](const auto& v) -> std::string_view {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, SketchCount>) {
                  return v.name;
                } else if constexpr (std::is_same_v<V, SketchRotate>) {
                  return "Rotate";
                } else if constexpr (std::is_same_v<V, SketchScale>) {
                  return "Scale";
                } else if constexpr (std::is_same_v<V, SketchTextHeight>) {
                  return "Height";
                } else if constexpr (std::is_same_v<V, SketchPictureOpacity>) {
                  return "Opacity";
                } else {
                  return "Rho";
                }
              },
              t.value);
        } else {
          // Catches each alternative without a branch of its own, so a newly added target type
          // compiles without complaint and gets this label.
          return "Table value";
        }
      },
      target.what);
}

// The model is taken by value and read for mode, sketch count and bounds before it is moved into
// the document.
Document Document::new_(std::string name, model::Model model) {
  Document d;
  d.id = DocId::next();
  d.name = std::move(name);
  d.mode = model.kind == model::ModelKind::Assembly ? Mode::Assembly
           : model.kind == model::ModelKind::Drawing ? Mode::Drawing
                                                     : Mode::Part;
  // Starts the numbering that sketch_name() shows from the sketches the model already holds.
  d.sketch_count = static_cast<std::uint64_t>(std::count_if(
      model.features.begin(), model.features.end(),
      [](const model::Feature& f) { return f.kind == model::FeatureKind::Sketch; }));
  const model::Box bounds = model.bounds();
  d.camera = viewport::nav::Camera::home(
      {{bounds.min[0], bounds.min[1], bounds.min[2]}, {bounds.max[0], bounds.max[1], bounds.max[2]}}, start_aspect());
  // Must stay below the lines that read the parameter, which is left moved-from after this.
  d.model = std::move(model);
  d.sketch_plane = SketchPlane::reference(viewport::scene::RefPlane::Top);
  return d;
}

// Decides how a number is parsed and shown. Whatever has no better answer, an unknown parameter
// included, counts as a length.
props::expr::Kind Document::value_kind(const Target& target) const {
  using props::expr::Kind;
  if (const auto* p = std::get_if<target::Param>(&target.what)) {
    const model::Param* param = param_named(model, p->name);
    if (!param) return Kind::Length;
    switch (param->measure) {
      case model::ParamMeasure::Angle:
        return Kind::Angle;
      case model::ParamMeasure::Count:
        return Kind::Count;
      case model::ParamMeasure::Length:
        break;
    }
    return Kind::Length;
  }
  if (const auto* c = std::get_if<target::Command>(&target.what)) {
    // The schema of the armed form knows the unit of its own fields, so it is asked before the
    // field's name is.
    if (armed && armed->generic && armed->generic->schema) {
      for (const auto& number : armed->generic->schema->numbers) {
        if (number.name != c->field) continue;
        switch (number.unit) {
          case ombric_part::feature::Unit::Radians:
          case ombric_part::feature::Unit::Degrees:
            return Kind::Angle;
          case ombric_part::feature::Unit::Count:
            return Kind::Count;
          case ombric_part::feature::Unit::Ratio:
            return Kind::Number;
          case ombric_part::feature::Unit::Length:
            break;
        }
        return Kind::Length;
      }
    }
    // Reached when no schema is armed or when it lists no such field; the kind then comes from the
    // name alone.
    return props::expr::of_name(c->field);
  }
  if (const auto* a = std::get_if<target::AsmPosition>(&target.what)) {
    return a->axis >= 3 && a->axis <= 5 ? Kind::Angle : Kind::Length;
  }
  if (const auto* m = std::get_if<target::Mate>(&target.what)) return m->angle ? Kind::Angle : Kind::Length;
  if (std::holds_alternative<target::DraftAngle>(target.what)) return Kind::Angle;
  return Kind::Length;
}

// Writes Param and Command targets; for any other target it does nothing. A bound formula is left
// as it is.
void Document::set(const Target& target, double value) {
  if (const auto* p = std::get_if<target::Param>(&target.what)) {
    model::Param* param = param_named(model, p->name);
    if (!param) return;
    // Between 1 and 50, a value of 80 becomes 50 and 0 becomes 1. Unlike std::clamp this is
    // defined even for min above max, where max wins.
    param->value = std::min(std::max(value, param->min), param->max);
    // The shape depends on the parameter, so the rebuild comes after the write.
    model.rebuild();
    edited = true;
  } else if (const auto* c = std::get_if<target::Command>(&target.what)) {
    if (!armed) return;
    // Overwrites the field's entry or appends one, which keeps a single entry per field. No limits
    // apply, and the document is not marked edited, since the command is only being filled in.
    for (auto& [field, v] : armed->values) {
      if (field == c->field) {
        v = value;
        return;
      }
    }
    armed->values.emplace_back(c->field, value);
  }
}

void Document::bind(const Target& target, std::optional<std::string> formula) {
  if (const auto* p = std::get_if<target::Param>(&target.what)) {
    if (model::Param* param = param_named(model, p->name)) param->formula = std::move(formula);
  } else if (const auto* c = std::get_if<target::Command>(&target.what)) {
    if (!armed) return;
    // Dropping the old entry first serves both cases: no formula means unbound, and a new one
    // replaces the old instead of standing beside it.
    std::erase_if(armed->bound, [&](const auto& entry) { return entry.first == c->field; });
    if (formula) armed->bound.emplace_back(c->field, std::move(*formula));
  }
}

std::optional<std::string> Document::formula(const Target& target) const {
  if (const auto* p = std::get_if<target::Param>(&target.what)) {
    const model::Param* param = param_named(model, p->name);
    return param ? param->formula : std::nullopt;
  }
  if (const auto* c = std::get_if<target::Command>(&target.what)) {
    if (!armed) return std::nullopt;
    for (const auto& [field, text] : armed->bound) {
      if (field == c->field) return text;
    }
  }
  return std::nullopt;
}

// Reads the formula, label and value as they are now. A target that is neither a known parameter
// nor a filled-in command field gives 0.
std::tuple<std::optional<std::string>, std::string, double> Document::was(const Target& target) const {
  double value = 0;
  if (const auto* p = std::get_if<target::Param>(&target.what)) {
    if (const model::Param* param = param_named(model, p->name)) value = param->value;
  } else if (const auto* c = std::get_if<target::Command>(&target.what)) {
    if (armed) {
      for (const auto& [field, v] : armed->values) {
        if (field == c->field) {
          value = v;
          break;
        }
      }
    }
  }
  return {formula(target), std::string(Target::name(target)), value};
}

// Takes the value separately from the target, so a number that is not stored can be worded too;
// reading() passes in the stored one.
std::string Document::reads(const Target& target, double value) const {
  return std::string(Target::name(target)) + " " + props::expr::with_unit(value_kind(target), value);
}

std::string Document::reading(const Target& target) const { return reads(target, std::get<2>(was(target))); }

// Gives icon and label for the row a command would add. Commands that work on an existing row, or
// inside a sketch, have none.
std::optional<std::pair<std::string, std::string>> Document::provisional() const {
  if (!armed || mode == Mode::Sketch || armed->edit || armed->feature || armed->command == "Sketch") {
    return std::nullopt;
  }
  // A schema-driven form's row takes its icon from the navigator's looks of feature kinds, not built yet.
  if (armed->generic && armed->generic->schema) return std::nullopt;
  std::string_view verb = armed->command;
  // Extrude and Revolve with the Remove option on are shown as cuts, so the verb is rewritten
  // before the table is searched.
  if (verb == "Extrude" && Armed::on(*armed, "Remove")) verb = "Cut";
  if (verb == "Revolve" && Armed::on(*armed, "Remove")) verb = "Revolve cut";
  const auto row = std::find_if(std::begin(kProvisionalRows), std::end(kProvisionalRows),
                                [&](const ProvisionalRow& r) { return r.verb == verb; });
  if (row == std::end(kProvisionalRows)) return std::nullopt;
  if (armed->name) return std::pair{std::string(row->icon), *armed->name};
  // Numbers by kind and not by word: with two Fillet features in the model, the provisional row
  // reads "Fillet 3".
  const auto same = std::count_if(model.features.begin(), model.features.end(),
                                  [&](const model::Feature& f) { return f.kind == row->kind; });
  return std::pair{std::string(row->icon), std::string(row->word) + " " + std::to_string(same + 1)};
}

// Adds the row at the end and moves the rollback mark behind it, so the new row is in effect. With
// 5 rows and the mark at 3, the row gets index 5, the mark goes to 6, and the record holds {5} and
// 3.
history::RowsAdded Document::append(model::Feature row) {
  const std::size_t before = model.rollback;
  model.features.push_back(std::move(row));
  model.rollback = model.features.size();
  edited = true;
  return history::RowsAdded{{model.features.size() - 1}, before};
}

// Expects the indexes in ascending order without repeats; a repeated index would also take the row
// that slid into its place. Indexes past the end are skipped.
history::RowsRemoved Document::remove_rows(const std::vector<std::size_t>& rows, std::size_t rollback) {
  history::RowsRemoved out;
  out.rollback = model.rollback;
  // Taken last to first, so that each index names the row it named in the list given.
  std::vector<std::pair<std::size_t, model::Feature>> taken;
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (*it >= model.features.size()) continue;
    // The row is moved into the record before erase shifts the later ones down.
    taken.emplace_back(*it, std::move(model.features[*it]));
    model.features.erase(model.features.begin() + static_cast<std::ptrdiff_t>(*it));
  }
  // Back to ascending order, so that putting the rows in again one by one finds each index valid.
  std::reverse(taken.begin(), taken.end());
  out.rows = std::move(taken);
  // The wanted mark may lie beyond the shortened list and is cut to its length. The old mark was
  // recorded above, before this overwrites it.
  model.rollback = std::min(model.features.size(), rollback);
  selection.clear();
  return out;
}

std::optional<history::SketchClosed> Document::close_sketch() {
  if (mode != Mode::Sketch) return std::nullopt;
  // Copied before the resets below, which would otherwise wipe the sketch index the record needs.
  history::SketchClosed closed{sketch, sketch_plane.name, sketch_plane.origin, sketch_plane.normal, sketch_plane.up};
  // A new, unnamed sketch was shown under the current count, so closing it gives that number back:
  // 3 becomes 2. The test for zero prevents the unsigned count from wrapping around.
  if (!sketch && !new_sketch_name && sketch_count > 0) --sketch_count;
  sketch.reset();
  mode = Mode::Part;
  armed.reset();
  selection.clear();
  return closed;
}

// An existing row's name comes first, then a name chosen for the new sketch, then the number. An
// index past the rows falls through to the later choices.
std::string Document::sketch_name() const {
  if (sketch && *sketch < model.features.size()) return model.features[*sketch].name;
  if (new_sketch_name) return *new_sketch_name;
  return "Sketch " + std::to_string(sketch_count);
}

std::string Document::sketch_subject() const { return sketch_name() + " on " + sketch_plane.name; }

}  // namespace tarnel_fe::state::document

// The one instantiation of the armed command's box (its copy and destruction).
template class tarnel_fe::Box<tarnel_fe::state::document::Armed>;
