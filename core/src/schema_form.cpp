// The schema form's shown-when rule and its equality.
#include "ombric_core/schema_form.hpp"

#include <string_view>

namespace ombric_core::schema_form {
namespace {

// The rows are static; two rows are the same content when every scalar field is equal and the slot,
// number, choice and toggle tables are the same tables.
bool same_row(const ombric_part::schema::FeatureInfo* a, const ombric_part::schema::FeatureInfo* b) {
  if (a == b) return true;
  if (a == nullptr || b == nullptr) return false;
  const auto same_span = [](auto x, auto y) { return x.data() == y.data() && x.size() == y.size(); };
  return a->key == b->key && a->label == b->label && a->icon == b->icon && a->group == b->group &&
         a->tooltip == b->tooltip && a->preview == b->preview && same_span(a->picks, b->picks) &&
         same_span(a->numbers, b->numbers) && same_span(a->choices, b->choices) && same_span(a->toggles, b->toggles);
}

// Whether the value is one of the "|"-separated alternatives.
bool listed_in(std::string_view current, std::string_view alternatives) {
  while (true) {
    const auto bar = alternatives.find('|');
    if (alternatives.substr(0, bar) == current) return true;
    if (bar == std::string_view::npos) return false;
    alternatives.remove_prefix(bar + 1);
  }
}

}  // namespace

bool SchemaForm::shown(const std::optional<ombric_part::schema::ShownWhen>& condition) const {
  if (!condition) return true;
  if (const auto option = kind.choice(condition->field)) return listed_in(*option, condition->value);
  if (const auto toggle = kind.toggle(condition->field)) return listed_in(*toggle ? "true" : "false", condition->value);
  return false;
}

bool operator==(const SchemaForm& a, const SchemaForm& b) {
  return same_row(a.info, b.info) && a.kind == b.kind && a.numbers == b.numbers && a.open == b.open &&
         a.guessed == b.guessed && a.half == b.half && a.sources == b.sources && a.stash == b.stash;
}

}  // namespace ombric_core::schema_form
