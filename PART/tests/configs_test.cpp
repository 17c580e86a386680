// Configurations with their former names and suppressed features, and the design table written and read.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/white_space.hpp"
#include "ombric_part/design_table.hpp"
#include "ombric_part/part.hpp"
#include "part_fixture.hpp"
#include "refused.hpp"

namespace ombric_part::part {
namespace {

using namespace ombric_part::testing;
using Values = std::vector<std::pair<std::string, std::string>>;

// The parameters are set in list order. A failed set_param is reported with EXPECT_TRUE, since
// gtest's ASSERT macros cannot be used in a function that returns a value.
Part with_params(std::initializer_list<std::pair<const char*, const char*>> texts) {
  auto part = Part::new_();
  for (const auto& [name, text] : texts) EXPECT_TRUE(part.set_param(name, text));
  return part;
}

// The fixed Values type lets the tests write the pairs as a braced list, duplicates included, and
// they reach set_config in the order written.
Done set(Part& part, std::string_view name, const Values& values) { return part.set_config(name, values); }

TEST(SetConfig, StoresTrimmedValuesAfterValidating) {
  auto part = with_params({{"length", "10"}, {"a", "1"}});
  // The parameter x exists neither in the part nor in the configuration's own values, so the
  // expression cannot be resolved. The sentence names the configuration first, then the parameter.
  expect_refused(
      part,
      [](Part& p) {
        return set(p, "long", {{"length", "x * 2"}});
      },
      "configuration long: parameter length: unknown parameter x");
  // With no values given, only the leading digit of the configuration name can cause the refusal.
  expect_refused(
      part, [](Part& p) { return set(p, "2long", {}); },
      "configuration 2long and its parameters need one-word names (letters, digits and _)");
  // Here the configuration name is fine and the parameter name holds a space. Both mistakes share
  // one sentence, which names the configuration and not the bad parameter.
  expect_refused(
      part,
      [](Part& p) {
        return set(p, "long", {{"bad name", "1"}});
      },
      "configuration long and its parameters need one-word names (letters, digits and _)");
  // Three rules in one call: " 30 " is stored without its spaces, the second text for a replaces
  // the first, and extra is accepted although the part has no such parameter. The texts may refer
  // to each other: with length 30, a is 15 and extra is 16. They are stored as expressions, not as
  // results.
  ASSERT_TRUE(set(part, "long", {{"length", " 30 "}, {"a", "1"}, {"a", "length / 2"}, {"extra", "a + 1"}}));
  const params::Params expected{{"a", "length / 2"}, {"extra", "a + 1"}, {"length", "30"}};
  EXPECT_EQ(part.state.configs->at("long"), expected);
  // Storing a configuration does not activate it.
  EXPECT_FALSE(part.state.active_config);
  // Setting again replaces the whole value map.
  ASSERT_TRUE(set(part, "long", {{"a", "2"}}));
  EXPECT_EQ(part.state.configs->at("long"), (params::Params{{"a", "2"}}));
  // An empty configuration is valid.
  ASSERT_TRUE(set(part, "plain", {}));
  EXPECT_TRUE(part.state.configs->at("plain").empty());
}

// The suppression and the activation are set up before the first rename, so the test can see both
// move to the new name together with the values.
TEST(RenameConfig, FormerNamesFollowRenames) {
  auto part = with_params({{"a", "1"}});
  ASSERT_TRUE(set(part, "big", {{"a", "2"}}));
  ASSERT_TRUE(set(part, "small", {}));
  const auto hole_id = part.add("Hole", hole(5.0, 1.0, 1));
  ASSERT_TRUE(part.set_config_suppressed("big", hole_id, true));
  ASSERT_TRUE(part.activate_config("big"));
  expect_refused(
      part, [](Part& p) { return p.rename_config("huge", "x"); }, "there is no configuration called huge");
  // A name of spaces only is empty once trimmed and gets its own sentence, apart from the one for
  // a name that is not a single word.
  expect_refused(
      part, [](Part& p) { return p.rename_config("big", "  "); },
      "a configuration needs a name; type one word of letters, digits and _");
  expect_refused(
      part, [](Part& p) { return p.rename_config("big", "2x"); },
      "2x can't name a configuration; use one word of letters, digits and _");
  expect_refused(
      part, [](Part& p) { return p.rename_config("big", "small"); },
      "small is taken by another configuration; pick another name");
  // Trimmed, " big " equals the current name. Such a rename succeeds but must not add an undo
  // step.
  const auto undo = part.undo.size();
  ASSERT_TRUE(part.rename_config("big", " big "));
  EXPECT_EQ(part.undo.size(), undo);

  ASSERT_TRUE(part.rename_config("big", " large "));
  EXPECT_TRUE(part.state.configs->contains("large"));
  EXPECT_FALSE(part.state.configs->contains("big"));
  EXPECT_EQ(part.state.active_config, std::optional<std::string>("large"));
  // The suppressed set is stored by configuration name, so a rename has to move it: the new name
  // gets the set and the old one reads as empty.
  EXPECT_EQ(part.config_suppressed("large"), std::set<std::uint64_t>{hole_id});
  EXPECT_TRUE(part.config_suppressed("big").empty());
  // A former name leads to the current one, a current name gives itself, and an unknown name gives
  // nothing.
  EXPECT_EQ(part.config_named("big"), std::optional<std::string_view>("large"));
  EXPECT_EQ(part.config_named("large"), std::optional<std::string_view>("large"));
  EXPECT_EQ(part.config_named("nothing"), std::nullopt);
  // Only config_named follows former names.
  expect_refused(
      part, [](Part& p) { return p.activate_config("big"); }, "there is no configuration called big");

  // Former names point straight at the current name, not along a chain: after big, large, huge,
  // the entry for big is rewritten from large to huge.
  ASSERT_TRUE(part.rename_config("large", "huge"));
  EXPECT_EQ(part.state.config_was, (std::map<std::string, std::string>{{"big", "huge"}, {"large", "huge"}}));
  // Taking back a former name removes its entry, because big is a current name again. The entries
  // for huge and large now both lead to big.
  ASSERT_TRUE(part.rename_config("huge", "big"));
  EXPECT_EQ(part.state.config_was, (std::map<std::string, std::string>{{"huge", "big"}, {"large", "big"}}));
  EXPECT_EQ(part.config_named("large"), std::optional<std::string_view>("big"));
}

TEST(RemoveConfig, ClearsTheActiveOneAndItsFormerNames) {
  auto part = with_params({{"a", "1"}});
  ASSERT_TRUE(set(part, "big", {{"a", "2"}}));
  const auto id = part.add("", hole(5.0, 1.0, 1));
  ASSERT_TRUE(part.set_config_suppressed("big", id, true));
  ASSERT_TRUE(part.rename_config("big", "large"));
  ASSERT_TRUE(part.activate_config("large"));
  // The suppression was recorded under big, so this holds only if it followed the rename to large,
  // which is now active.
  EXPECT_TRUE(part.state.is_suppressed(id, false));
  // Removal takes the current name only; a former name is refused even though config_named would
  // resolve it.
  expect_refused(
      part, [](Part& p) { return p.remove_config("big"); }, "there is no configuration called big");
  // Everything tied to the configuration goes with it: the active choice, the former name big that
  // led to it, and its suppressed set.
  ASSERT_TRUE(part.remove_config("large"));
  EXPECT_FALSE(part.state.active_config);
  EXPECT_TRUE(part.state.config_was.empty());
  EXPECT_TRUE(part.state.config_suppressed->empty());
  EXPECT_EQ(part.config_named("big"), std::nullopt);
  // Clearing the active configuration succeeds also when none is active.
  ASSERT_TRUE(part.activate_config(std::nullopt));
}

// Former names read from a file may point at each other; each is followed once.
TEST(ConfigNamed, FormerNamesInACycle) {
  auto part = Part::new_();
  // The state is changed and committed directly because the rename calls drop an entry whose name
  // is in use again, so they would not build this cycle.
  State read = part.state;
  read.config_was = {{"a", "b"}, {"b", "a"}, {"c", "c"}};
  part.commit(read);
  // No configuration exists yet, so following a to b and back to a must end with no result instead
  // of looping. The entry c leads to itself and ends the same way.
  EXPECT_EQ(part.config_named("a"), std::nullopt);
  EXPECT_EQ(part.config_named("c"), std::nullopt);
  // Once b exists, a resolves to it in one step. The name b gives itself, although it was also
  // read as a former name of a.
  ASSERT_TRUE(set(part, "b", {}));
  EXPECT_EQ(part.config_named("a"), std::optional<std::string_view>("b"));
  EXPECT_EQ(part.config_named("b"), std::optional<std::string_view>("b"));
}

TEST(ConfigSuppressed, EmptySetsAreNotKept) {
  auto part = with_params({{"a", "1"}});
  ASSERT_TRUE(set(part, "big", {}));
  const auto id = part.add("Hole", hole(5.0, 1.0, 1));
  // Both the feature and the configuration are missing here, and the refusal names the feature, so
  // the feature is checked first.
  expect_refused(
      part, [](Part& p) { return p.set_config_suppressed("nope", 99, true); }, "no feature #99");
  expect_refused(
      part, [&](Part& p) { return p.set_config_suppressed("nope", id, true); },
      "there is no configuration called nope");
  ASSERT_TRUE(part.set_config_suppressed("big", id, true));
  EXPECT_EQ(part.design_table(), "Configuration,a,suppress:Hole\nbig,,S\n");
  // Lifting the last suppression removes the configuration's entry, not just the id within it. The
  // suppress column then disappears from the table as well.
  ASSERT_TRUE(part.set_config_suppressed("big", id, false));
  EXPECT_FALSE(part.state.config_suppressed->contains("big"));
  EXPECT_EQ(part.design_table(), "Configuration,a\nbig,\n");
}

TEST(DesignTable, Writing) {
  auto part = with_params({{"a", "1"}, {"b", "2"}});
  // Without configurations the table is just its header, with one column for each parameter.
  EXPECT_EQ(part.design_table(), "Configuration,a,b\n");
  ASSERT_TRUE(set(part, "big", {{"a", "20"}}));
  // Six datums take the ids 1 to 6, so the hole gets 7 and the heading suppress:#7 below can be
  // written out.
  for (int i = 0; i < 6; ++i) part.add("", datum(0));
  const auto first = part.add("Hole", hole(5.0, 1.0, 1));
  ASSERT_EQ(first, 7u);
  part.add("Other", hole(5.0, 1.0, 1));
  ASSERT_TRUE(part.set_config_suppressed("big", first, true));
  // The feature Other gets no column, as no configuration suppresses it. The cell under b is empty
  // because big sets no value for it.
  EXPECT_EQ(part.design_table(), "Configuration,a,b,suppress:Hole\nbig,20,,S\n");
  // Two features of one name: the column is headed by the id.
  const auto second = part.add("Hole", hole(5.0, 1.0, 1));
  EXPECT_EQ(part.design_table(), "Configuration,a,b,suppress:#7\nbig,20,,S\n");
  // Columns follow the feature order; a configuration's own names join the parameter columns. Texts as a
  // file may hold them are quoted where they must be.
  State read = part.state;
  read.configs.insert_or_assign("alt", params::Params{{"c", "1,5"}, {"b", "a\"b"}});
  read.config_suppressed.insert_or_assign("alt", std::set<std::uint64_t>{second});
  part.commit(read);
  // The row alt comes before big although it was added later. Its cells are: a empty, b and c
  // quoted, the first hole empty, the second S. The row big ends in a comma because its last cell
  // is empty.
  EXPECT_EQ(part.design_table(), "Configuration,a,b,c,suppress:#" + std::to_string(first) + ",suppress:#" +
                                     std::to_string(second) + "\nalt,,\"a\"\"b\",\"1,5\",,S\nbig,20,,,S,\n");
}

// Only a comma, a quote or a line break (either character) makes a cell quoted. Quotes inside are
// doubled, so a"b becomes "a""b", while line breaks stay as they are.
TEST(DesignTable, Field) {
  EXPECT_EQ(design_table::field("plain"), "plain");
  EXPECT_EQ(design_table::field(""), "");
  EXPECT_EQ(design_table::field("1,5"), "\"1,5\"");
  EXPECT_EQ(design_table::field("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(design_table::field("a\nb"), "\"a\nb\"");
  EXPECT_EQ(design_table::field("a\rb"), "\"a\rb\"");
}

TEST(DesignTable, ReadingRefusalsLeaveThePartAlone) {
  auto part = with_params({{"a", "1"}, {"b", "2"}});
  // An existing configuration gives the part something to lose if a refused table were partly
  // applied.
  ASSERT_TRUE(set(part, "keep", {{"a", "5"}}));
  const auto hole_id = part.add("Hole", hole(5.0, 1.0, 1));
  part.add("Twin", hole(5.0, 1.0, 1));
  part.add("Twin", hole(5.0, 1.0, 1));
  struct Case {
    const char* text;
    std::string sentence;
  };
  const Case cases[] = {
      {"", "the design table is empty; it needs a header row"},
      {" , \n\n,,\n", "the design table is empty; it needs a header row"},
      {"configuration,a\n", "the first column must be headed Configuration"},
      {"Config,a\n", "the first column must be headed Configuration"},
      {"Configuration,a,b,suppress:Hole\nbig,20,30,S,extra\n", "line 2: 5 cells but only 4 columns"},
      {"Configuration,x\n", "column x: there is no parameter called x; add it to the parameters first"},
      {"Configuration,a,suppress:Nope\n", "column suppress:Nope: there is no feature called Nope"},
      {"Configuration,a,suppress:#999\n", "column suppress:#999: there is no feature called #999"},
      {"Configuration,a,suppress:#x\n", "column suppress:#x: there is no feature called #x"},
      {"Configuration,suppress:Twin\n",
       "column suppress:Twin: several features are called Twin; write its number instead, as #<id>"},
      {"Configuration,a\nbig,1\n\nsmall,2\nbig,3\n", "line 4: configuration big appears twice"},
      {"Configuration,a,suppress:Hole\nbig,1,x\n",
       "line 2: \u2018x\u2019 in a suppress column; write S or leave it empty"},
      {"Configuration,a\nbig,c * 2\n", "line 2: configuration big: parameter a: unknown parameter c"},
      {"Configuration,a\n2big,1\n",
       "line 2: configuration 2big and its parameters need one-word names (letters, digits and _)"},
      {"Configuration,a\nbig,\"1\n2\n", "line 4: a quoted cell is never closed; add the closing \""},
  };
  for (const auto& c : cases) {
    expect_refused(
        part, [&](Part& p) { return p.set_design_table(c.text); }, c.sentence);
  }
  (void)hole_id;
}

TEST(DesignTable, ReadingReplacesEveryConfigurationInOneStep) {
  auto part = with_params({{"a", "1 mm"}, {"n", "3"}, {"ang", "10 deg"}});
  State inch = part.state;
  // The length unit decides what bare numbers mean: in the column of a, whose parameter is a
  // length, 12 is read as 12 in.
  inch.meta.units = feature::LengthUnit::Inch;
  part.commit(inch);
  const auto hole_id = part.add("Hole", hole(5.0, 1.0, 1));
  // One configuration is renamed and absent from the table below, the other is renamed, listed
  // there and active. This shows what reading keeps of each.
  ASSERT_TRUE(set(part, "old", {{"a", "2 mm"}}));
  ASSERT_TRUE(set(part, "kept", {}));
  ASSERT_TRUE(part.rename_config("kept", "renamed"));
  ASSERT_TRUE(part.rename_config("old", "older"));
  ASSERT_TRUE(part.activate_config("renamed"));
  const auto undo = part.undo.size();
  const auto revision = part.revision;
  // The text mixes what a spreadsheet or a person may write: padded cells, both kinds of line
  // ending, a blank row, a small s, a comma inside quotes, and text after a closing quote, which
  // joins the cell.
  const std::string text =
      " Configuration , a , n , ang , suppress:Hole\r\n"
      "big, 12 ,4, 5 ,s\r\n"
      "\r\n"
      "\"renamed\",-4.5,\"max(1,5)\",,\n"
      "tiny,1e3 , ,.5,S\n"
      "\"we\"\"ird\"x,,,,\n";
  // The last row's name is not one word, so the whole table is refused first; then without it.
  expect_refused(
      part, [&](Part& p) { return p.set_design_table(text); },
      "line 5: configuration we\"irdx and its parameters need one-word names (letters, digits and _)");
  // The cut falls at the start of the last row, so the rows before it are read exactly as above.
  ASSERT_TRUE(part.set_design_table(text.substr(0, text.rfind("\"we"))));
  EXPECT_EQ(part.undo.size(), undo + 1);
  EXPECT_EQ(part.revision, revision + 1);
  // Empty cells leave no entry. Only bare numbers under the length parameter a gain the unit;
  // those under n and ang stay as written, and so does the expression max(1,5).
  const std::map<std::string, params::Params> expected{
      {"big", {{"a", "12 in"}, {"ang", "5"}, {"n", "4"}}},
      {"renamed", {{"a", "-4.5 in"}, {"n", "max(1,5)"}}},
      {"tiny", {{"a", "1e3 in"}, {"ang", ".5"}}},
  };
  EXPECT_EQ(*part.state.configs, expected);
  // Reading a table clears the active configuration, even though renamed is still among those
  // listed.
  EXPECT_FALSE(part.state.active_config);
  EXPECT_EQ(part.config_suppressed("big"), std::set<std::uint64_t>{hole_id});
  EXPECT_EQ(part.config_suppressed("tiny"), std::set<std::uint64_t>{hole_id});
  EXPECT_TRUE(part.config_suppressed("renamed").empty());
  // Former names come back only for configurations that exist again.
  EXPECT_EQ(part.state.config_was, (std::map<std::string, std::string>{{"kept", "renamed"}}));
  // A single undo brings back both the active configuration and the one the table dropped.
  ASSERT_TRUE(part.step(false));
  EXPECT_EQ(part.state.active_config, std::optional<std::string>("renamed"));
  EXPECT_TRUE(part.state.configs->contains("older"));
}

// Writing and reading gives the same configurations, apart from the unit word bare numbers of length
// parameters gain, and the second table reads back unchanged.
TEST(DesignTable, RoundTrip) {
  // A fixed seed makes each run draw the same tables, so a failure can be repeated.
  std::mt19937_64 random(1683);
  for (int round = 0; round < 30; ++round) {
    auto part = with_params({{"len", "2 cm"}, {"plain", "2"}, {"other", "1"}});
    State cm = part.state;
    cm.meta.units = feature::LengthUnit::Centimeter;
    part.commit(cm);
    std::vector<std::uint64_t> ids;
    // Two features share the name Same and one is called Hole, so the tables can hold columns
    // headed by id as well as by name.
    for (int i = 0; i < 3; ++i) ids.push_back(part.add(i == 2 ? "Hole" : "Same", hole(5.0, 1.0, 1)));
    std::map<std::string, params::Params> expected;
    const int configs = 1 + static_cast<int>(random() % 5);
    for (int c = 0; c < configs; ++c) {
      const std::string name = "c" + std::to_string(c);
      Values values;
      params::Params want;
      if (random() % 2 != 0) {
        // The value is stored as the bare 3 and gains cm only when the table is read, because len
        // is a length. The text 7 for plain stays bare, as that parameter has no unit.
        values.emplace_back("len", "3");
        want["len"] = "3 cm";
      }
      if (random() % 2 != 0) {
        values.emplace_back("plain", "7");
        want["plain"] = "7";
      }
      ASSERT_TRUE(set(part, name, values));
      expected[name] = want;
      for (const auto id : ids) {
        if (random() % 3 == 0) {
          ASSERT_TRUE(part.set_config_suppressed(name, id, true));
        }
      }
    }
    // The sets are copied before reading, since set_design_table replaces the state they are
    // compared with.
    std::map<std::string, std::set<std::uint64_t>> suppressed = *part.state.config_suppressed;
    const std::string table = part.design_table();
    ASSERT_TRUE(part.set_design_table(table)) << table;
    EXPECT_EQ(*part.state.configs, expected) << table;
    EXPECT_EQ(*part.state.config_suppressed, suppressed) << table;
    // The second table is read back unchanged.
    const std::string again = part.design_table();
    ASSERT_TRUE(part.set_design_table(again));
    EXPECT_EQ(part.design_table(), again);
  }
}

// Cells holding commas, quotes and line breaks read back as written.
TEST(DesignTable, QuotedCellsReadBack) {
  auto part = with_params({{"t", "1"}});
  std::mt19937_64 random(7);
  const std::string alphabet = ",\"\n\r ab";
  for (int round = 0; round < 50; ++round) {
    // Texts of the part language cannot hold these characters, so they travel in configuration names,
    // which are refused: the refusal must quote the name exactly as it was written.
    std::string name = "n";
    // Starting with n keeps the name from being blank or beginning with a digit, so only the five
    // drawn characters decide whether it is a valid name.
    for (int k = 0; k < 5; ++k) name += alphabet[random() % alphabet.size()];
    const std::string table = "Configuration,t\n" + design_table::field(name) + ",1\n";
    const auto done = part.set_design_table(table);
    // The reader trims cells, so the comparison needs the trimmed name. For example, nab followed
    // by three spaces is accepted as nab, while na,b stays refused.
    const std::string trimmed(base::trim(name));
    if (params::is_name(trimmed)) {
      ASSERT_TRUE(done) << table;
      EXPECT_TRUE(part.state.configs->contains(trimmed));
    } else {
      ASSERT_FALSE(done) << table;
      EXPECT_EQ(done.error(),
                "line 2: configuration " + trimmed + " and its parameters need one-word names (letters, digits and _)");
    }
  }
}

}  // namespace
}  // namespace ombric_part::part
