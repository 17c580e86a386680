// The command value, the verbs on the kernel and their values, named choices and their defaults, the fields
// that take formulas, the start offset of an extrude, and the feature a plane command makes.
#include "tarnel_fe/engine/command.hpp"

#include <algorithm>
#include <array>

#include "command/reads.hpp"
#include "ombric_part/part.hpp"

namespace tarnel_fe::engine::command {

namespace {

using ombric_core::form::FormKind;
using reads::last_choice;
namespace fk = ombric_part::feature;

// An ordinary form kind needs neither a key nor a sentence.
constexpr Make made(FormKind::Value kind) { return Make{kind, {}, {}}; }
// All schema forms share one kind, so the key is what tells them apart.
constexpr Make made_schema(std::string_view key) { return Make{FormKind::Schema, key, {}}; }
// A way that leads to no form, only to the sentence for the user. Its kind is a filler, which is
// why makes() tests refuses() before it compares kinds.
constexpr Make refused(std::string_view sentence) { return Make{FormKind::Schema, {}, sentence}; }

constexpr std::array<Make, 1> MAKES_EXTRUDE{made(FormKind::Extrude)};
constexpr std::array<Make, 1> MAKES_REVOLVE{made(FormKind::Revolve)};
constexpr std::array<Make, 1> MAKES_FILLET{made(FormKind::Fillet)};
constexpr std::array<Make, 1> MAKES_CHAMFER{made(FormKind::Chamfer)};
constexpr std::array<Make, 1> MAKES_SHELL{made(FormKind::Shell)};
constexpr std::array<Make, 2> MAKES_MIRROR{made(FormKind::Mirror), made(FormKind::MirrorBody)};
// The position in the array is the number of the way that at_way() takes, so reordering the
// entries changes which form a selection opens.
constexpr std::array<Make, 4> MAKES_PLANE{made(FormKind::Datum), made_schema("plane_normal"),
                                          made_schema("plane_mid"), made_schema("plane_through")};
// The first two ways both open the hole form, and the third refuses. The repeated entry keeps the
// numbering in step.
constexpr std::array<Make, 3> MAKES_HOLE{made(FormKind::Hole), made(FormKind::Hole),
                                         refused("Hole takes a flat face, or a sketch with points · not a vertex")};
constexpr std::array<Make, 2> MAKES_PATTERN{
    made(FormKind::LinearPattern), refused("Pattern repeats features · pick the part's features in the tree")};
// A kind that belongs to the verb though none of its ways starts with it. makes() accepts it, so a
// circular pattern also counts as made by Pattern.
constexpr std::array<FormKind::Value, 1> ALSO_PATTERN{FormKind::CircularPattern};

// Each row refers to the arrays above without copying them, so they must have static storage. The
// titles are the names that verb(), value_names() and binds() compare exactly.
constexpr std::array<OnKernel, 9> VERBS{{
    {"Extrude", "part.extrude", MAKES_EXTRUDE, {}},
    {"Revolve", "part.revolve", MAKES_REVOLVE, {}},
    {"Fillet", "part.fillet", MAKES_FILLET, {}},
    {"Chamfer", "part.chamfer", MAKES_CHAMFER, {}},
    {"Shell", "part.shell", MAKES_SHELL, {}},
    {"Mirror", "part.pattern.mirror", MAKES_MIRROR, {}},
    {"Plane", "part.plane", MAKES_PLANE, {}},
    {"Hole", "part.hole", MAKES_HOLE, {}},
    {"Pattern", "part.pattern", MAKES_PATTERN, ALSO_PATTERN},
}};

// One row for each number: verb, label, field key and starting value. value_names() returns the
// labels in this order, so the order of rows within a verb matters.
constexpr std::array<VerbValue, 9> VERB_VALUES{{
    {"Fillet", "Radius", "size", 2.0},
    {"Chamfer", "Distance", "size", 1.0},
    {"Shell", "Thickness", "thickness", 2.0},
    {"Plane", "Offset", "offset", 20.0},
    {"Pattern", "Count", "count", 3.0},
    {"Pattern", "Spacing", "spacing", 20.0},
    {"Pattern", "Total angle", "angle", 360.0},
    {"Pattern", "Count 2", "count2", 3.0},
    {"Pattern", "Spacing 2", "spacing2", 20.0},
}};

// The pointer test comes first: it saves comparing the contents of a shared form and also covers
// two null pointers. One null and one form are never equal.
bool same_form(const std::shared_ptr<const ombric_core::form::Form>& a,
               const std::shared_ptr<const ombric_core::form::Form>& b) {
  if (a == b) return true;
  return a && b && *a == *b;
}

}  // namespace

// Only a schema kind carries its key along; the others are complete with the enum value.
ombric_core::form::FormKind Make::form_kind() const {
  if (kind == FormKind::Schema) return FormKind::schema(std::string(key));
  return FormKind(kind);
}

// A number past the end falls back to the first way. That needs at least one entry in each row,
// which VERBS keeps.
const Make& OnKernel::at_way(std::size_t way) const { return way < makes.size() ? makes[way] : makes[0]; }

std::span<const OnKernel> on_kernel() { return VERBS; }

// Points into the static table, so the pointer stays valid. A title that is not there gives null.
const OnKernel* verb(std::string_view title) {
  for (const auto& row : VERBS)
    if (row.title == title) return &row;
  return nullptr;
}

// Tells whether a form of this kind belongs to the verb, in whichever way it was opened.
bool makes(const OnKernel& row, const ombric_core::form::FormKind& kind) {
  for (const auto& make : row.makes) {
    if (make.refuses() || make.kind != kind.value) continue;
    // For a schema kind the key must match as well: Plane makes "plane_mid", but not a schema form
    // with a key it does not list.
    if (make.kind != FormKind::Schema || make.key == kind.key) return true;
  }
  // `also` holds bare kinds without keys, so a schema kind must not be looked up there.
  return kind.value != FormKind::Schema && std::ranges::find(row.also, kind.value) != row.also.end();
}

std::span<const VerbValue> verb_values() { return VERB_VALUES; }

std::vector<std::string_view> value_names(std::string_view title) {
  // These three verbs have labels that VERB_VALUES lacks, so their lists are written out. Chamfer,
  // for example, has only "Distance" in the table.
  if (title == "Extrude") return {"Depth", "Wall", "Draft angle", "Depth 2", "Offset", "Start distance"};
  if (title == "Revolve") return {"Angle", "Angle 2", "Wall"};
  if (title == "Chamfer") return {"Distance", "Distance 2", "Angle"};
  std::vector<std::string_view> names;
  // For these verbs the labels come from the table: Shell gives one, Pattern five. Other titles,
  // such as Hole and Mirror, give an empty list.
  if (title == "Fillet" || title == "Shell" || title == "Plane" || title == "Pattern") {
    for (const auto& row : VERB_VALUES)
      if (row.verb == title) names.push_back(row.label);
  }
  return names;
}

Command Command::generic(std::string title, ombric_core::form::Form form,
                         std::vector<std::pair<std::string, double>> values,
                         std::vector<std::pair<std::string, std::string>> formulas) {
  Command command;
  command.title = std::move(title);
  command.values = std::move(values);
  // Has to be read before the form is moved into the shared pointer below.
  command.editing = form.editing;
  command.formulas = std::move(formulas);
  command.form = std::make_shared<const ombric_core::form::Form>(std::move(form));
  return command;
}

// An explicit choice wins, and without one each name has its own default. Names not listed here
// default to 0.
std::uint64_t Command::choice(std::string_view name) const {
  if (const auto chosen = last_choice(*this, name)) return *chosen;
  if (name == "fit") return 1;
  // Depends on another choice: type 2 gives 1, and all other types 0. As type itself defaults to
  // 1, an untouched command gets 0.
  if (name == "tip") return choice("type") == 2 ? 1 : 0;
  if (name == "size") return 3;
  if (name == "seat") {
    const auto standard = last_choice(*this, "standard");
    // A standard that was chosen and is not 0 makes the default 2. With no choice, or choice 0, it
    // is 1.
    return standard && *standard != 0 ? 2 : 1;
  }
  if (name == "type") return 1;
  return 0;
}

// nullopt means that no value has this label, which differs from a value of 0. If a label occurs
// twice, the first one counts.
std::optional<double> Command::value(std::string_view label) const {
  for (const auto& [name, v] : values)
    if (name == label) return v;
  return std::nullopt;
}

bool Command::on(std::string_view option) const { return std::ranges::find(options, option) != options.end(); }

// Tells whether the number under this label can take a formula in the command's present state. The
// answer can change with the target, the options and the choices, so it should be asked again
// after a change.
bool Command::binds(std::string_view label) const {
  const auto any_of = [&](std::initializer_list<std::string_view> labels) {
    return std::ranges::find(labels, label) != labels.end();
  };
  if (title == "Hole") return any_of({"Depth", "Diameter"});
  // The offset takes a formula only without a target and in the first alternative; the angle takes
  // one in all cases.
  if (title == "Plane") return label == "Angle" || (label == "Offset" && !target && fill.alternative == 0);
  if (title == "Shell") return label == "Thickness" && !on("Outward");
  if (title == "Fillet") return label == "Radius";
  if (title == "Revolve") return any_of({"Angle", "Angle 2", "Wall"});
  if (title == "Chamfer") return any_of({"Angle", "Distance", "Distance 2"});
  if (title == "Extrude") return any_of({"Draft angle", "Depth", "Depth 2", "Wall", "Offset"});
  // Count and spacing lose their formulas in pattern choice 2, while the total angle keeps its
  // own. Without a choice the pattern is 0, so both take formulas.
  if (title == "Pattern") return label == "Total angle" || ((label == "Count" || label == "Spacing") && choice("pattern") != 2);
  return false;
}

// The formula typed for "Offset", which up_to_end() prefers to the plain number. A stored text is
// ignored while binds() refuses the label.
std::optional<std::string> Command::formula() const {
  if (!binds("Offset")) return std::nullopt;
  for (const auto& [label, text] : formulas)
    if (label == "Offset") return text;
  return std::nullopt;
}

// Collects the items only from slots that ask for a direction pick, in slot order.
std::vector<Item> Command::held(std::span<const ombric_core::slots::Slot> slots) {
  std::vector<Item> items;
  for (const auto& slot : slots) {
    if (slot.need.kind.tag != ombric_core::commands::NeedKind::Tag::Pick ||
        slot.need.kind.pick != ombric_part::schema::PickType::Direction)
      continue;
    for (const auto& [item, by] : slot.items) items.push_back(item);
  }
  return items;
}

// Items come in slot order, and one held by two slots appears twice.
std::vector<Item> Command::picked() const {
  std::vector<Item> items;
  for (const auto& slot : fill.slots)
    for (const auto& [item, by] : slot.items) items.push_back(item);
  return items;
}

// Sets where an extrude starts; other kinds are left alone. The sources are tried in order: the
// typed distance, the offset stored in the edited feature, then a starting value.
void Command::start_at(fk::FeatureKind& kind, const ombric_part::part::Part& part) const {
  auto* extrude = kind.as<fk::FeatureKind::ExtrudeEnds>();
  if (extrude == nullptr) return;
  if (choice("start") != 1) {
    // `kind` may arrive with an offset already in it, so another start choice has to clear it.
    extrude->start_offset.reset();
    return;
  }
  // The test is for presence and not for zero, so a typed 0 is kept as the start distance.
  if (const auto typed = value("Start distance")) {
    extrude->start_offset = *typed;
    return;
  }
  if (editing) {
    for (const auto& feature : part.state.features) {
      if (feature.id != *editing) continue;
      const auto* stored = feature.kind.as<fk::FeatureKind::ExtrudeEnds>();
      if (stored != nullptr && stored->start_offset) {
        extrude->start_offset = *stored->start_offset;
        return;
      }
      // The edited feature was found but stores no offset, so the search ends and the starting
      // value below applies.
      break;
    }
  }
  constexpr double START_MM = 5.0;
  extrude->start_offset = reads::starting(part, "Start distance", START_MM);
}

// Gives an existing feature a new kind and keeps everything else it holds, such as its id. A
// formula bound to a field that the new kind does not have is dropped, since it would have nothing
// to drive.
fk::Feature rekinded(const fk::Feature& feature, fk::FeatureKind kind) {
  fk::Feature out = feature;
  // Must be read before `kind` is moved into the result.
  const auto fields = kind.fields();
  std::erase_if(out.bindings, [&](const auto& binding) {
    return std::ranges::none_of(fields, [&](const fk::Field& f) { return f.name == binding.first; });
  });
  out.kind = std::move(kind);
  return out;
}

// Makes the feature for a plane without changing the part. When editing, the existing feature gets
// the new kind through rekinded(); if its id is not in the part, the code goes on as for a new
// plane.
std::expected<fk::Feature, std::string> Command::plane_of(std::optional<std::uint64_t> editing,
                                                          const ombric_part::part::Part& part, fk::FeatureKind kind,
                                                          std::string_view message) {
  if (editing) {
    for (const auto& feature : part.state.features)
      if (feature.id == *editing) return rekinded(feature, std::move(kind));
  }
  // The new plane is added to a detached copy, so the feature comes back as the part would store
  // it, with an id, while `part` stays as it is.
  ombric_part::part::Part copy = part.detached();
  const auto id = copy.add_bound(std::string(), std::move(kind), {});
  if (id) {
    for (const auto& feature : copy.state.features)
      if (feature.id == *id) return feature;
  }
  return std::unexpected(std::string(message));
}

// Forms and makers are compared by content and not only by pointer, so two commands built
// separately can be equal. A new member has to be added here, or a change to it goes unnoticed.
bool operator==(const Command& a, const Command& b) {
  if (a.title != b.title || a.fill != b.fill || a.values != b.values || a.options != b.options ||
      a.editing != b.editing || a.choices != b.choices || a.places != b.places || a.place_points != b.place_points ||
      a.target != b.target || a.formulas != b.formulas || !same_form(a.form, b.form) || a.repicked != b.repicked)
    return false;
  // Settles two makers that are both null, and two that are the same object, without calling
  // same().
  if (a.maker == b.maker) return true;
  return a.maker && b.maker && a.maker->same(*b.maker);
}

}  // namespace tarnel_fe::engine::command
