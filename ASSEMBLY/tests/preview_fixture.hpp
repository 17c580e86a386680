// An assembly placing the preview designs, held in a library, for the mate sentence, preview, diagnosis
// and smart-mate tests.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/resolve.hpp"
#include "preview_designs.hpp"

namespace ombric_assembly::preview_fixture {

// An assembly over designs held in a library; instances place body (1, 0) of their design, so that the
// first of a design displays as its name alone.
struct Rig {
  resolve::Library lib = resolve::Library::new_();
  assembly::Assembly a = assembly::Assembly::new_();
  std::map<std::string, ombric_part::part::Part> designs;  // built copies by file
  std::map<std::string, std::string> ids;                // document id by file

  void hold(const std::string& file, const ombric_part::part::Part& part) {
    lib.insert_part(file, part);
    designs[file] = built_copy(part);
    ids[file] = part.state.meta.id;
  }
  model::Source source(const std::string& file) const {
    return model::Source::DesignPart{ids.at(file), file, ombric_part::feature::BodyKey{1, 0}, std::nullopt};
  }
  std::uint64_t place(const std::string& file, const std::string& name, const Frame& at, bool fixed = false) {
    const auto id = a.insert(name, source(file), at).value();
    if (fixed) {
      EXPECT_TRUE(a.set_fixed(id, true));
    }
    return id;
  }
  const ombric_part::part::Part& built(const std::string& file) const { return designs.at(file); }

  static model::ConnRef named(std::uint64_t instance, const std::string& connector) {
    return model::ConnRef::adhoc({instance}, model::Target::Named{connector});
  }
  static model::ConnRef face(std::uint64_t instance, const std::optional<ombric_part::feature::FaceRef>& ref) {
    EXPECT_TRUE(ref.has_value());
    return model::ConnRef::adhoc({instance}, model::Target::Adhoc{Connector::Face{ref.value_or(ombric_part::feature::FaceRef{})}});
  }
  static model::Mate mate(model::MateKind kind, model::ConnRef a, model::ConnRef b, std::optional<double> value = {}) {
    model::Mate m;
    m.kind = kind;
    m.a = std::move(a);
    m.b = std::move(b);
    m.value = value;
    return m;
  }
  std::uint64_t add(const model::Mate& m) { return a.add_mate(m).value(); }
  resolve::Resolved resolved() { return lib.resolve(a); }
  const model::Instance& instance(std::uint64_t id) const {
    for (const auto& i : a.state.instances)
      if (i.id == id) return i;
    ADD_FAILURE() << "no instance " << id;
    return a.state.instances.front();
  }
};

}  // namespace ombric_assembly::preview_fixture
