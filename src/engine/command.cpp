// Commands compared by name, hole choices and their makers' state; the maker of a feature form.
#include "tarnel_fe/engine/command.hpp"

#include "ombric_core/preview.hpp"

namespace tarnel_fe::engine::command {

namespace {

struct FormMaker final : Maker {
  explicit FormMaker(ombric_core::form::Form f) : form(std::move(f)) {}
  ombric_core::form::Form form;

  std::expected<ombric_part::feature::Feature, std::string> feature(const ombric_part::part::Part& part) const override {
    return ombric_core::preview::feature(form, part);
  }
  bool same(const Maker& other) const override {
    const auto* o = dynamic_cast<const FormMaker*>(&other);
    return o != nullptr && o->form == form;
  }
};

}  // namespace

std::expected<ombric_part::feature::Feature, std::string> Command::feature(const ombric_part::part::Part& part) const {
  if (!maker) return std::unexpected(std::string("nothing to make yet"));
  return maker->feature(part);
}

bool operator==(const Command& a, const Command& b) {
  if (a.name != b.name || a.holes != b.holes) return false;
  if (a.maker == b.maker) return true;
  return a.maker && b.maker && a.maker->same(*b.maker);
}

Command of_form(std::string name, ombric_core::form::Form form) {
  return Command{std::move(name), {}, std::make_shared<const FormMaker>(std::move(form))};
}

}  // namespace tarnel_fe::engine::command
