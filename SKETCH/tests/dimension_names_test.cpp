// Dimension names: the name rule, renaming, and the check of stored names.
#include "ombric_sketch/dimension_names.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {
namespace {

std::string message(const std::expected<void, std::string>& r) { return r ? "" : r.error(); }

std::string not_a_name(const std::string& name) {
  return "\"" + name + "\" isn't a name: start with a letter, then letters, digits or _ (at most 64)";
}

TEST(DimensionNames, CheckName) {
  struct Case {
    std::string name;
    std::string expected;
  };
  const std::string letters64(64, 'a');
  const Case cases[] = {
      {"_a1", ""},
      {letters64, ""},
      {"Width2", ""},
      {"_", ""},
      {"x", ""},
      {"mmm", ""},
      {"inch", ""},
      {"9a", not_a_name("9a")},
      {"a-b", not_a_name("a-b")},
      {"\u00e9", not_a_name("\u00e9")},
      {"a\u00e9", not_a_name("a\u00e9")},
      {letters64 + "a", not_a_name(letters64 + "a")},
      {"", not_a_name("")},
      {"a b", not_a_name("a b")},
      {"MM", "\"MM\" is a unit"},
      {"m", "\"m\" is a unit"},
      {"Cm", "\"Cm\" is a unit"},
      {"IN", "\"IN\" is a unit"},
      {"ft", "\"ft\" is a unit"},
      {"Deg", "\"Deg\" is a unit"},
      {"rAd", "\"rAd\" is a unit"},
  };
  for (const Case& c : cases) EXPECT_EQ(message(dimension_names::check_name(c.name)), c.expected) << c.name;
}

// Two horizontal distances with ids 7 and 9 after a line (1, 2, 3), a relation (4) and two points (5, 6).
struct Named {
  Sketch s;
  std::uint64_t relation = 0, first = 0, second = 0;
};

Named named() {
  Named n;
  const auto line = n.s.add_line(0, 0, 10, 0);
  n.relation = *n.s.add_constraint(Constraint::Horizontal{line});
  const auto a = n.s.add_point(0, 5), b = n.s.add_point(10, 5);
  n.first = *n.s.add_constraint(Constraint::HorizontalDistance{a, b, 10});
  n.s.add_point(0, 0);
  n.second = *n.s.add_constraint(Constraint::VerticalDistance{a, 0, 5});
  return n;
}

TEST(DimensionNames, Rename) {
  Named n = named();
  ASSERT_EQ(n.first, 7u);
  ASSERT_EQ(n.second, 9u);
  n.s.dimension_names.insert(n.second, "depth");
  const Sketch before = n.s;

  struct Case {
    std::uint64_t id;
    std::string name;
    std::string expected;
  };
  const Case refused[] = {
      {n.first, "Depth", "Another dimension is called depth"},
      {n.first, "DEPTH", "Another dimension is called depth"},
      {n.first, "9a", not_a_name("9a")},
      {n.first, "mm", "\"mm\" is a unit"},
      {n.relation, "Depth2", "Constraint 4 is not a dimension"},
      {1, "Depth2", "Constraint 1 is not a dimension"},
      {999, "Depth2", "Constraint 999 is not a dimension"},
  };
  for (const Case& c : refused) {
    EXPECT_EQ(message(n.s.set_dimension_name(c.id, c.name)), c.expected) << c.name;
    EXPECT_EQ(n.s, before);
  }

  // A dimension may take its own name in another case, and a new name replaces the old.
  EXPECT_EQ(message(n.s.set_dimension_name(n.second, "DEPTH")), "");
  EXPECT_EQ(n.s.dimension_names[n.second], "DEPTH");
  EXPECT_EQ(message(n.s.set_dimension_name(n.first, "depth2")), "");
  EXPECT_EQ(message(n.s.set_dimension_name(n.first, "Span")), "");
  EXPECT_EQ(n.s.dimension_names[n.first], "Span");
  EXPECT_EQ(n.s.dimension_names.size(), 2u);
  EXPECT_EQ(message(n.s.validate()), "");
}

TEST(DimensionNames, StoredNamesChecked) {
  const Named base = named();
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint64_t, std::string>> stored;
    std::string expected;
  };
  const Case cases[] = {
      {"two names", {{base.first, "Width"}, {base.second, "Height"}}, ""},
      {"same name in two cases", {{base.first, "width"}, {base.second, "WIDTH"}}, "Two dimensions are called WIDTH"},
      {"name of a relation", {{base.relation, "Width"}}, "A dimension name references a missing dimension"},
      {"name of nothing", {{999, "Width"}}, "A dimension name references a missing dimension"},
      {"malformed name", {{base.first, "a-b"}}, not_a_name("a-b")},
      {"unit word", {{base.first, "Rad"}}, "\"Rad\" is a unit"},
      // Stored names are checked in id order: the relation's entry comes before the duplicate.
      {"first broken entry wins",
       {{base.relation, "x"}, {base.first, "w"}, {base.second, "W"}},
       "A dimension name references a missing dimension"},
  };
  for (const Case& c : cases) {
    Sketch s = base.s;
    for (const auto& [id, name] : c.stored) s.dimension_names.insert(id, name);
    EXPECT_EQ(message(s.validate_dimension_names()), c.expected) << c.what;
    EXPECT_EQ(message(s.validate()), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace ombric_sketch::model
