// Acts: their deep-copied box, and the Act that applies what a value field reported to its target.
#include <utility>

#include "tarnel_fe/props/rows.hpp"
#include "tarnel_fe/state/action.hpp"

namespace tarnel_fe::props {

namespace ac = state::action;
namespace tg = state::document::target;

// ActBox owns an Act on the heap and copies it deeply, so one Act can hold another by value.
// value_act turns a field's report into an Act: value_action picks the action for the kind of
// target, with live values and commits treated differently, and a refusal puts the earlier value
// back and shows a message. An empty Act means that the report does nothing.
ActBox::ActBox() : held(std::make_unique<Act>()) {}
ActBox::ActBox(Act act) : held(std::make_unique<Act>(std::move(act))) {}
ActBox::ActBox(const ActBox& other) : held(std::make_unique<Act>(other.get())) {}
ActBox& ActBox::operator=(const ActBox& other) {
  if (this != &other) held = std::make_unique<Act>(other.get());
  return *this;
}
ActBox::~ActBox() = default;

bool operator==(const ActBox& a, const ActBox& b) {
  // Two boxes that hold nothing are equal, and an empty box differs from a filled one. The test
  // also guards the dereferences below.
  if (!a.held || !b.held) return a.held == b.held;
  return *a.held == *b.held;
}

Act Act::app(ac::Action action) {
  Act act{App{}};
  std::get<App>(act.what).actions.push_back(std::move(action));
  return act;
}

namespace {

Act act_of(std::vector<ac::Action> actions) { return Act{Act::App{std::move(actions)}}; }

// The action a live value or a commit asks of the target; none where that report does nothing.
std::optional<ac::Action> value_action(const state::document::Target& target, double value,
                                       const fields::Commit* commit) {
  // The branch is chosen at compile time from the target's type. The last else reads the target as
  // a feature cell, so a new target type needs its own branch before it.
  return std::visit(
      [&]<typename T>(const T& t) -> std::optional<ac::Action> {
        if constexpr (std::is_same_v<T, tg::Param> || std::is_same_v<T, tg::Command>) {
          // A commit also carries the typed text and the value from before the edit. A live value
          // sends the number alone, by name for a Param and by field for a Command.
          if (commit) return ac::Action{ac::CommitValue{target, commit->value, commit->text, commit->before}};
          if constexpr (std::is_same_v<T, tg::Param>) return ac::Action{ac::SetParam{t.name, value}};
          else return ac::Action{ac::SetValue{t.field, value}};
        } else if constexpr (std::is_same_v<T, tg::Place>) {
          // A place takes live values as well; the last argument tells a commit from a live value.
          return ac::Action{ac::SetPlace{t.hole, t.axis, value, commit != nullptr}};
        } else if constexpr (std::is_same_v<T, tg::Position>) {
          // Positions change on a commit alone, so live values end here. The later branches with
          // the same test keep the same rule.
          if (!commit) return std::nullopt;
          return ac::Action{ac::SetPosition{t.feature, t.hole, t.axis, value}};
        } else if constexpr (std::is_same_v<T, tg::AsmPosition>) {
          if (!commit) return std::nullopt;
          return ac::Action{ac::PlacePart{t.part, t.axis, value}};
        } else if constexpr (std::is_same_v<T, tg::Mate>) {
          if (!commit) return std::nullopt;
          using state::asm_mate::MateAction;
          // A field the mate does not have sets nothing.
          if (t.field > static_cast<std::uint8_t>(MateAction::Field::Angle)) return std::nullopt;
          // An offset typed as a formula keeps its text.
          if (t.field == 0 && commit->text) return ac::Action{ac::Mate{MateAction{MateAction::TypeOffset{*commit->text, value}}}};
          // The cast is valid because fields past Angle were turned away above. Field 0 gets here
          // when its commit has no typed text.
          return ac::Action{ac::Mate{MateAction{MateAction::SetValue{value, static_cast<MateAction::Field>(t.field)}}}};
        } else if constexpr (std::is_same_v<T, tg::Setting>) {
          return ac::Action{ac::SketchSetting{t.code, value}};
        } else if constexpr (std::is_same_v<T, tg::SketchDimension>) {
          if (!commit) return std::nullopt;
          return ac::Action{ac::SetSketchDimension{t.feature, t.constraint, value, commit->text}};
        } else if constexpr (std::is_same_v<T, tg::SectionOffset>) {
          return ac::Action{ac::SectionOffset{value}};
        } else if constexpr (std::is_same_v<T, tg::DraftAngle>) {
          if (!commit) return std::nullopt;
          return ac::Action{ac::DraftAngle{value}};
        } else if constexpr (std::is_same_v<T, tg::Sketch>) {
          if (!commit) return std::nullopt;
          return ac::Action{ac::SketchValue{t.value, value}};
        } else {
          if (!commit) return std::nullopt;
          return ac::Action{ac::FeatureCell{t.row, t.col, value}};
        }
      },
      target.what);
}

}  // namespace

Act value_act(const state::document::Target& target, const fields::FieldOut& out) {
  if (const auto* live = std::get_if<fields::Live>(&out)) {
    auto a = value_action(target, live->value, nullptr);
    // A target that ignores live values gives an empty Act.
    return a ? Act::app(std::move(*a)) : Act{};
  }
  if (const auto* commit = std::get_if<fields::Commit>(&out)) {
    auto a = value_action(target, commit->value, commit);
    if (!a) return Act{};
    std::vector<ac::Action> actions{std::move(*a)};
    // ⌘⏎ finishes the command too, for the targets whose commit the command takes.
    const bool finishes = std::holds_alternative<tg::Param>(target.what) ||
                          std::holds_alternative<tg::Command>(target.what) ||
                          std::holds_alternative<tg::Place>(target.what) || std::holds_alternative<tg::Mate>(target.what);
    // Done stands behind the value action in the list, so the value comes first.
    if (commit->finish && finishes) actions.push_back(ac::Action{ac::Done{}});
    return act_of(std::move(actions));
  }
  const auto& refused = std::get<fields::Refused>(out);
  Act::Each each;
  // When the field had already changed something, the old value goes through value_act again as a
  // live report. For a target that ignores live values that part is empty. The message follows in
  // both cases.
  if (refused.changed) each.acts.push_back(value_act(target, fields::FieldOut{fields::Live{refused.before}}));
  each.acts.push_back(Act::app(ac::Action{ac::Toast{refused.message}}));
  return Act{std::move(each)};
}

}  // namespace tarnel_fe::props
