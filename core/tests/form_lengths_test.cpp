// Lengths for people: starting texts in the part's units, display lengths and said lengths, checked
// against tables, a brute-force search of the round steps and Python's decimal module.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_core/form.hpp"
#include "support/python.hpp"

namespace {

namespace fm = ombric_core::form;

// Positive lengths in units 1 to 3 move to a round step, whereas zero and negative ones are only
// converted: -10 in unit 3 is -10 / 25.4. An empty want means that the text is not a plain number
// and gets no suggestion.
TEST(FormStartingText, PlainNumbersInTheUnits) {
  struct StartCase {
    std::string text;
    std::uint8_t units;
    std::optional<std::string> want;
  };
  // Nearness is by ratio. In unit 1, 7 becomes 0.7, which is 1.4 times 0.5 but needs a factor of
  // 1.43 to reach 1, so 0.5 wins; 7.5 becomes 0.75, a factor of 1.5 from 0.5 and 1.33 from 1, so 1
  // wins.
  const std::vector<StartCase> cases = {
      {"5", 1, "0.5"},
      {"5", 2, "0.005"},
      {"5", 3, "0.2"},
      {"10", 1, "1"},
      {"10", 3, "0.5"},
      {"20", 1, "2"},
      {"20", 2, "0.02"},
      {"20", 3, "1"},
      {" 12 ", 0, "12"},
      {"10.50", 0, "10.5"},
      {"1e3", 0, "1000"},
      {"+5", 1, "0.5"},
      {"2*a", 3, {}},
      {"-10", 1, "-1"},
      {"-10", 3, "-0.3937007874015748"},
      {"0", 3, "0"},
      {"-0", 3, "-0"},
      {"\u00A05\u2003", 1, "0.5"},
      {"7", 1, "0.5"},
      {"7.5", 1, "1"},
      {"3", 1, "0.25"},
      {"1e-7", 0, "0.0000001"},
      // Units past 3 read as inch.
      {"5", 4, "0.2"},
      {"5", 255, "0.2"},
      {"inf", 1, "inf"},
      {"-Infinity", 1, "-inf"},
      {"NaN", 2, "NaN"},
      {"", 1, {}},
      {"--5", 1, {}},
      {"+-5", 1, {}},
      {"5 mm", 1, {}},
      {"0x10", 0, {}},
      {"1e999", 0, "inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(fm::starting_text(c.text, c.units), c.want) << c.text << " @" << +c.units;
}

TEST(FormStartingText, NearestRoundStepOnALogScale) {
  // Brute force: every 1, 2, 2.5, 5 step of the neighbouring decades; none strictly nearer in log terms.
  std::mt19937_64 random(135);
  // Drawing the exponent spreads the lengths evenly over the decades from 0.001 to 1000000.
  std::uniform_real_distribution<double> exponent(-3.0, 6.0);
  const double unit_mm[] = {1.0, 10.0, 1000.0, 25.4};
  for (int i = 0; i < 3000; ++i) {
    const double mm = std::pow(10.0, exponent(random));
    // Unit 0 is left out, because there the text is only tidied and not moved to a step.
    const std::uint8_t units = static_cast<std::uint8_t>(1 + i % 3);
    const auto text = fm::starting_text(std::to_string(mm), units);
    ASSERT_TRUE(text.has_value());
    const double got = std::stod(*text);
    // The length is parsed back from the same six-decimal text that starting_text received, so its
    // rounding cannot count as an error.
    const double r = std::stod(std::to_string(mm)) / unit_mm[units];
    const double got_distance = std::abs(std::log(r / got));
    bool is_step = false;
    // The converted lengths lie between about 1e-6 and 1e5, so these decades hold every possible
    // neighbour with room to spare.
    for (int decade = -10; decade <= 10; ++decade) {
      for (const double m : {1.0, 2.0, 2.5, 5.0}) {
        const double step = m * std::pow(10.0, decade);
        if (std::abs(step - got) <= 1e-12 * got) is_step = true;
        // A step may tie with the chosen one but not be nearer; the small slack absorbs rounding
        // in the logarithms.
        EXPECT_GE(std::abs(std::log(r / step)), got_distance - 1e-12) << mm << " in units " << +units;
      }
    }
    EXPECT_TRUE(is_step) << *text;
  }
}

TEST(FormDisplayLength, RoundedToTheUnitsStepNeverNegativeZero) {
  struct DisplayCase {
    std::uint8_t units;
    double value;
    std::string want;
  };
  // The steps are 0.001 for units 0 and 1, 0.00001 for unit 2 and 0.0001 for unit 3. In unit 2,
  // 0.000004 is 0.4 of a step and gives 0, while 0.000005 is half a step and goes up.
  const std::vector<DisplayCase> cases = {
      {0, 0.00049, "0"},
      {3, -0.00004, "0"},
      {0, -0.0, "0"},
      {0, 12.3456, "12.346"},
      {0, -12.3456, "-12.346"},
      {1, 1.0005, "1.001"},
      {2, 1.234567, "1.23457"},
      {3, 1.23456, "1.2346"},
      {3, 2.0, "2"},
      {0, 1e-7, "0"},
      {2, 0.000004, "0"},
      {2, 0.000005, "0.00001"},
      // A units byte past 3 reads as inch.
      {4, 1.23456, "1.2346"},
      {255, -0.00004, "0"},
  };
  // The unary plus prints the units byte as a number; streamed as it is, it would come out as a
  // character.
  for (const auto& c : cases) EXPECT_EQ(fm::display_length(c.units, c.value), c.want) << c.value << " @" << +c.units;
}

TEST(FormSaidLength, Examples) {
  // Said lengths use the real minus sign and a narrow no-break space between groups, not the ASCII
  // hyphen and space.
  const std::string minus = "\u2212";
  const std::string gap = "\u202F";
  struct SaidCase {
    std::uint8_t units;
    double value;
    std::string text;
    bool approximate;
  };
  // Digits are grouped only from five whole digits on, so 1234.5 stays together. The flag is set
  // when rounding changed the value: 0.004 is said as 0 and marked approximate, while 2.5 is
  // exact.
  const std::vector<SaidCase> cases = {
      {0, 10, "10", false},
      {0, 2.5, "2.5", false},
      {0, 0.004, "0", true},
      {0, -3.25, minus + "3.25", false},
      {0, 12345.678, "12" + gap + "345.68", true},
      {0, 12345, "12" + gap + "345", false},
      {0, -0.001, "0", true},
      {1, 1234.5, "1234.5", false},
      {0, 1234567, "1" + gap + "234" + gap + "567", false},
      {0, -98765.4321, minus + "98" + gap + "765.43", true},
      {2, 0.000012345, "0.00001", true},
      {3, 0.0001, "0.0001", false},
      {4, 0.125, "0.12", true},  // units taken modulo 4: millimetres
      {0, -0.0, "0", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fm::said_length(c.units, c.value), (fm::Said{c.text, c.approximate})) << c.value << " @" << +c.units;
}

TEST(FormSaidLength, AgreesWithPythonDecimal) {
  // Exact ties at each unit's last decimal, values whose written digits are all zero, and random values
  // of every size and sign.
  std::vector<std::pair<int, double>> values = {{0, 0.125},     {0, 0.375},   {0, -0.125},     {0, 2.675},
                                                {1, 0.0625},    {1, 1.0625},  {2, 0.015625},   {2, -0.000015625},
                                                {3, 0.03125},   {3, 0.00015}, {0, 0.005},      {0, -0.005},
                                                {0, 99999.995}, {0, 1e15},    {3, 12345.00005}};
  std::mt19937_64 random(2026);
  std::uniform_real_distribution<double> exponent(-7.0, 9.0);
  for (int i = 0; i < 2000; ++i) {
    const double magnitude = std::pow(10.0, exponent(random));
    // Units up to 5 are drawn so that the modulo 4 reading is compared as well.
    values.emplace_back(static_cast<int>(random() % 6), (random() % 2 != 0 ? -1.0 : 1.0) * magnitude);
  }
  // The process id keeps test processes running at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("said_length_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner scope closes the stream, so the file is completely written before Python opens it.
    std::ofstream input(dir / "values.txt");
    for (const auto& [units, v] : values) {
      char hex[64];
      // Hexadecimal notation carries the double exactly, so both sides round the same value and
      // ties remain ties.
      std::snprintf(hex, sizeof hex, "%a", v);
      input << units << ' ' << hex << '\n';
    }
  }
  // Decimal holds each double exactly and rounds halves to even, so 0.125 at two decimals gives
  // 0.12. The sign is dropped when only zeros remain, and a result counts as approximate when it
  // is off by more than 1e-9 of the value, or of 1 for smaller values.
  const std::string expected = ombric_core::testing::run_system_python(R"(
import os, sys
from decimal import Decimal, ROUND_HALF_EVEN, getcontext
getcontext().prec = 500
for line in open(os.path.join(sys.argv[1], 'values.txt')):
    units, h = line.split()
    v = float.fromhex(h)
    n = [2, 3, 5, 4][int(units) % 4]
    s = format(Decimal(v).quantize(Decimal(1).scaleb(-n), rounding=ROUND_HALF_EVEN), 'f')
    if '.' in s:
        s = s.rstrip('0').rstrip('.')
    approximate = abs(float(s) - v) > max(abs(v), 1.0) * 1e-9
    negative = s.startswith('-')
    if negative:
        s = s[1:]
        negative = any(c in '123456789' for c in s)
    whole, point, decimals = s.partition('.')
    if len(whole) >= 5:
        groups = []
        while len(whole) > 3:
            groups.insert(0, whole[-3:])
            whole = whole[:-3]
        groups.insert(0, whole)
        whole = '\u202f'.join(groups)
    text = ('\u2212' if negative else '') + whole + point + decimals
    sys.stdout.buffer.write((text + ' ' + ('1' if approximate else '0') + '\n').encode())
)",
                                                                       dir);
  // Removed before the assertion below, which could end the test and leave the directory behind.
  std::filesystem::remove_all(dir);
  ASSERT_FALSE(expected.empty()) << "python3 gave no answer";
  std::istringstream lines(expected);
  std::string line;
  std::size_t i = 0;
  // Python answers one line per value in the same order, so the index pairs them. The loop stops
  // at the shorter of the two, and the check after it catches missing answers.
  for (; std::getline(lines, line) && i < values.size(); ++i) {
    const auto said = fm::said_length(static_cast<std::uint8_t>(values[i].first), values[i].second);
    EXPECT_EQ(said.text + ' ' + (said.approximate ? '1' : '0'), line) << values[i].second << " @" << values[i].first;
  }
  EXPECT_EQ(i, values.size());
}

}  // namespace
