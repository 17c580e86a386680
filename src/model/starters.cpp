// The starter list and its thumbnail variant.
#include "tarnel_fe/model/starters.hpp"

#include "tarnel_fe/model/enclosure.hpp"
#include "tarnel_fe/model/motor_mount.hpp"
#include "tarnel_fe/model/planter.hpp"

namespace tarnel_fe::model {

std::vector<Starter> starters() {
  std::vector<Starter> out;
  out.emplace_back("Planter shelf", Model::new_(ModelKind::Design, {}, {}, build_nothing));
  out.emplace_back("Enclosure", Model::new_(ModelKind::Design, {}, {}, build_nothing));
  out.emplace_back("Robot", Model::new_(ModelKind::Assembly, {}, {}, build_nothing));
  out.emplace_back("Motor mount drawing", motor_mount::model());
  return out;
}

// Takes the starter list and puts full models in place of two entries that are built with
// build_nothing there. The Robot entry keeps its empty tables, and the motor mount drawing has its
// model already.
std::vector<Starter> thumbnails() {
  std::vector<Starter> out = starters();
  // Bound by reference, so the assignments below change the entries of out itself.
  for (auto& [name, model] : out) {
    if (name == "Enclosure") {
      model = enclosure::model();
    } else if (name == "Planter shelf") {
      model = planter::model();
    }
  }
  return out;
}

}  // namespace tarnel_fe::model
