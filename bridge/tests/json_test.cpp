// JSON: the reader's refusals with their offsets, limits, numbers, strings and escapes, the writer's forms,
// and random values written and read back.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <locale>
#include <random>
#include <string>

#include "ombric_bridge/json.hpp"

namespace {

using ombric_bridge::json::Int;
using ombric_bridge::json::Json;
using ombric_bridge::json::Member;

// Accepted text comes back as "ok: " and its written form, so one table can hold refusals and
// successes, and a text wrongly accepted shows what it was read as.
std::string json_t_err(std::string_view text) {
  auto r = Json::parse(text);
  return r ? std::string("ok: ") + r->write() : r.error();
}

TEST(BridgeJson, ReaderRefusals) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", "a JSON value expected at byte 0"},
      {"  ", "a JSON value expected at byte 2"},
      {"[1,]", "a JSON value expected at byte 3"},
      {"[1 2]", "a ',' or ']' expected at byte 3"},
      {"[1", "a ',' or ']' expected at byte 2"},
      {"{\"a\" 1}", "a ':' expected at byte 5"},
      {"{\"a\":1 ", "a ',' or '}' expected at byte 7"},
      {"{\"a\":1;", "a ',' or '}' expected at byte 6"},
      {"{1:2}", "a string expected at byte 1"},
      {"-", "a number expected at byte 1"},
      {"1.2.3", "a number expected at byte 5"},
      {"1e", "a number expected at byte 2"},
      {"nulls", "text after the JSON at byte 4"},
      {"nul", "a JSON value expected at byte 0"},
      {"1 x", "text after the JSON at byte 2"},
      {"x", "a JSON value expected at byte 0"},
      {"\"ab", "the string ends unclosed at byte 3"},
      {"\"ab\\", "the string ends unclosed at byte 4"},
      {"\"\\q\"", "an unknown escape at byte 3"},
      {"\"\\u12\"", "a \\u escape expected at byte 7"},
      {"\"\\u12", "a \\u escape expected at byte 7"},
      {"\"\\u12g4\"", "a \\u escape expected at byte 7"},
      {"\"\xC3\"", "a string that isn't UTF-8 at byte 3"},
      {"  [ 1 , \"x\" ] \n", "ok: [1,\"x\"]"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_t_err(c.in), c.want) << c.in;
}

TEST(BridgeJson, SizeAndDepthLimits) {
  // 33 levels are allowed; the 34th bracket, at byte 33, is refused.
  EXPECT_TRUE(Json::parse(std::string(33, '[') + std::string(33, ']')));
  EXPECT_EQ(json_t_err(std::string(34, '[') + std::string(34, ']')), "JSON nested too deep at byte 33");
  // Stops at the same byte however long the input is, so the nesting the reader follows doesn't
  // grow with the text.
  EXPECT_EQ(json_t_err(std::string(100000, '[')), "JSON nested too deep at byte 33");
  // Objects count levels the same way.
  std::string objs;
  for (int i = 0; i < 32; ++i) objs += "{\"k\":";
  EXPECT_TRUE(Json::parse(objs + "1" + std::string(32, '}')));
  // Scalars take up a level too. Under 32 objects the 1 above is at level 33 and fits; here the
  // array takes level 33 and the 1 inside it would be level 34.
  EXPECT_FALSE(Json::parse(objs + "[1]" + std::string(32, '}')));

  // Two quotes and 2^20 - 2 letters make exactly 1 MiB, which is still read. One trailing space is
  // too much, though white space after a value is otherwise allowed.
  std::string big = "\"" + std::string((1u << 20) - 2, 'a') + "\"";
  ASSERT_EQ(big.size(), 1u << 20);
  EXPECT_TRUE(Json::parse(big));
  EXPECT_EQ(json_t_err(big + " "), "the JSON is over 1 MiB");
}

TEST(BridgeJson, Numbers) {
  // Shifted as unsigned, because 2^127 doesn't fit the signed type. The minimum is built as -max -
  // 1 for the same reason: its positive counterpart can't be represented.
  const Int max = static_cast<Int>((static_cast<unsigned __int128>(1) << 127) - 1);
  const Int min = -max - 1;
  // Comparing v compares the kind held as well as the number, so an integer 1 and a float 1.0 are
  // not equal here.
  EXPECT_EQ(Json::parse("170141183460469231731687303715884105727")->v, Json{max}.v);
  EXPECT_EQ(Json::parse("-170141183460469231731687303715884105728")->v, Json{min}.v);
  EXPECT_EQ(Json{max}.write(), "170141183460469231731687303715884105727");
  EXPECT_EQ(Json{min}.write(), "-170141183460469231731687303715884105728");
  // One past either end of the integer range isn't refused; it becomes the nearest double.
  EXPECT_EQ(Json::parse("170141183460469231731687303715884105728")->v, Json{1.7014118346046923e38}.v);
  EXPECT_EQ(Json::parse("-170141183460469231731687303715884105729")->v, Json{-1.7014118346046923e38}.v);
  // The reader takes more than strict JSON: leading zeros, "-.5" and "5." are all read.
  EXPECT_EQ(Json::parse("01")->v, Json{Int{1}}.v);
  EXPECT_EQ(Json::parse("-0")->v, Json{Int{0}}.v);
  EXPECT_EQ(Json::parse("1.0")->v, Json{1.0}.v);
  EXPECT_EQ(Json::parse("1e3")->v, Json{1000.0}.v);
  EXPECT_EQ(Json::parse("-2.5E-1")->v, Json{-0.25}.v);
  EXPECT_EQ(Json::parse("-.5")->v, Json{-0.5}.v);
  EXPECT_EQ(Json::parse("5.")->v, Json{5.0}.v);
  EXPECT_EQ(Json::parse("1E+2")->v, Json{100.0}.v);
  EXPECT_EQ(json_t_err("-.e1"), "a number expected at byte 4");
  EXPECT_EQ(json_t_err("1-"), "a number expected at byte 2");
  // A number too large for a double becomes infinity instead of an error.
  EXPECT_EQ(Json::parse("1e400")->v, Json{std::numeric_limits<double>::infinity()}.v);

  const auto o = Json::parse(R"({"a":18446744073709551615,"b":-1,"c":18446744073709551616,"d":1.0,"e":"7"})");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->num("a"), std::numeric_limits<std::uint64_t>::max());
  // num gives 0 for everything that isn't an integer within 64 unsigned bits: "c" is 2^64, one too
  // many, and "d" is a float. A caller can't tell these from a written 0.
  for (auto k : {"b", "c", "d", "e", "missing"}) EXPECT_EQ(o->num(k), 0u) << k;
  EXPECT_EQ(Json{Int{5}}.num("a"), 0u);
}

TEST(BridgeJson, AccessorsTakeTheFirstMember) {
  const auto o = Json::parse(R"({"k":1,"k":"two","t":"x","t":"y","n":3})");
  ASSERT_TRUE(o);
  ASSERT_EQ(o->as_object()->size(), 5u);
  EXPECT_EQ(o->get("k")->v, Json{Int{1}}.v);
  // The lookup doesn't go on to the later "k" that does hold text.
  EXPECT_EQ(o->text("k"), "");  // only the first "k" is looked at
  EXPECT_EQ(o->text("t"), "x");
  EXPECT_EQ(o->text("n"), "");
  EXPECT_EQ(o->get("none"), nullptr);
  EXPECT_EQ(Json::parse("[1]")->get("k"), nullptr);
  // Repeated members are all kept in their order, even those the accessors can't reach.
  EXPECT_EQ(o->write(), R"({"k":1,"k":"two","t":"x","t":"y","n":3})");
}

TEST(BridgeJson, StringsAndEscapes) {
  struct Case {
    std::string in, want;
  };
  // A high and a low surrogate join into one character, so d83d with de00 is U+1F600. A lone one
  // becomes U+FFFD and what follows is still read: in d83d d83d de00 the second pairs with the
  // third. Raw control characters are allowed inside strings. The "A" stands in its own literal
  // because it would otherwise count as another hex digit of the \xBD escape.
  const Case cases[] = {
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud83d")", "\xEF\xBF\xBD"},
      {R"("\ud83dx")", "\xEF\xBF\xBDx"},
      {R"("\ud83d\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {R"("\udc00")", "\xEF\xBF\xBD"},
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
      {R"("\"\/\\\b\f\n\r\t")", "\"/\\\b\f\n\r\t"},
      {"\"a\nb\x01\"", "a\nb\x01"},
      {"\"\xE2\x82\xAC\"", "\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    auto r = Json::parse(c.in);
    ASSERT_TRUE(r) << c.in << ": " << r.error();
    EXPECT_EQ(*r->as_str(), c.want) << c.in;
  }
}

TEST(BridgeJson, WriterForms) {
  struct Case {
    Json v;
    std::string want;
  };
  const Case cases[] = {
      {Json{1e21}, "1000000000000000000000"},
      {Json{0.1}, "0.1"},
      {Json{2.0}, "2"},
      {Json{-1.5e-7}, "-0.00000015"},
      {Json{std::nan("")}, "null"},
      {Json{-std::numeric_limits<double>::infinity()}, "null"},
      {Json{Json::Null{}}, "null"},
      {Json{false}, "false"},
      {Json{Int{-42}}, "-42"},
      {Json{std::string("\x01\x08\x1f\t\n\r\"\\/\x7f\xC3\xA9")}, R"("\u0001\u0008\u001f\t\n\r\"\\/)"
                                                                 "\x7f\xC3\xA9\""},
      {Json{Json::Array{}}, "[]"},
      {Json{Json::Object{}}, "{}"},
      {Json{Json::Object{{"a", Json{Json::Array{Json{true}, Json{Json::Null{}}}}}, {"", Json{Int{0}}}}},
       R"({"a":[true,null],"":0})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.write(), c.want);
}

// Random finite values, written and read back.
Json json_t_random(std::mt19937_64& rng, int depth) {
  // Both bounds are included. Below depth 4 the kinds for arrays and objects are left out, which
  // ends the recursion well within the reader's nesting limit.
  std::uniform_int_distribution<int> kind(0, depth > 4 ? 4 : 6);
  auto text = [&] {
    std::string s;
    const int n = static_cast<int>(rng() % 6);
    // A mix of characters that need escaping, that don't, and that take one to four UTF-8 bytes.
    const char32_t pool[] = {'a', 'Z', '"', '\\', '\n', 0x01, 0x1f, 0x7f, 0xe9, 0x20ac, 0x1F600, '/'};
    for (int i = 0; i < n; ++i) {
      const char32_t c = pool[rng() % std::size(pool)];
      std::string u;
      // Encodes by hand, independently of the code under test; 0x20ac becomes E2 82 AC.
      if (c < 0x80)
        u.push_back(static_cast<char>(c));
      else if (c < 0x800)
        u = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
      else if (c < 0x10000)
        u = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
             static_cast<char>(0x80 | (c & 0x3F))};
      else
        u = {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
             static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
      s += u;
    }
    return s;
  };
  switch (kind(rng)) {
    case 0:
      return Json{Json::Null{}};
    case 1:
      return Json{(rng() & 1) != 0};
    case 2: {
      Int i = static_cast<Int>((static_cast<unsigned __int128>(rng()) << 64) | rng());
      // Half of the integers use all 128 bits. The rest are 64-bit values shifted right by 0 to 63
      // places, so small numbers of either sign turn up too.
      return Json{rng() % 2 ? i : static_cast<Int>(static_cast<std::int64_t>(rng()) >> (rng() % 64))};
    }
    case 3: {
      double d;
      // Random bits cover the whole range of doubles, but also give NaN and infinities, which are
      // written as null and wouldn't compare equal.
      do {
        const std::uint64_t bits = rng();
        std::memcpy(&d, &bits, sizeof d);
      } while (!std::isfinite(d));
      // Integral floats are written without a fraction and read back as integers; keep the rest.
      if (d == std::trunc(d)) d += 0.5;
      // Adding 0.5 changes nothing in a very large double, which has no room for a fraction: 1e300
      // + 0.5 is still 1e300. Such values are replaced.
      if (d == std::trunc(d)) d = 0.25;
      return Json{d};
    }
    case 4:
      return Json{text()};
    case 5: {
      Json::Array a;
      for (int i = static_cast<int>(rng() % 4); i > 0; --i) a.push_back(json_t_random(rng, depth + 1));
      return Json{std::move(a)};
    }
    default: {
      Json::Object o;
      // Keys may be empty or repeated; the round trip still holds because the reader keeps every
      // member in order.
      for (int i = static_cast<int>(rng() % 4); i > 0; --i) o.push_back(Member{text(), json_t_random(rng, depth + 1)});
      return Json{std::move(o)};
    }
  }
}

TEST(BridgeJson, RandomValuesRoundTrip) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 rng(2026);
  for (int n = 0; n < 3000; ++n) {
    const Json v = json_t_random(rng, 0);
    const std::string text = v.write();
    auto back = Json::parse(text);
    ASSERT_TRUE(back) << text << ": " << back.error();
    EXPECT_TRUE(*back == v) << text;
    // Also checks that writing is stable: the value read back gives the very same text.
    EXPECT_EQ(back->write(), text);
  }
}

// A C++ locale that would show 12345.5 as 12.345,5. The "\3" is the number three, the group size,
// not the digit.
struct json_t_comma : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

TEST(BridgeJson, NumbersIgnoreTheLocale) {
  // The locale takes ownership of the facet, so there is no delete. It covers C++ streams; the C
  // functions follow setlocale, which is set separately below.
  const std::locale old = std::locale::global(std::locale(std::locale::classic(), new json_t_comma));
  // Copied into a string, because a later setlocale call may overwrite the buffer it returned.
  const std::string c_old = std::setlocale(LC_ALL, nullptr);
  // The German locale may not be installed. The test then goes on with the C++ one alone, and the
  // failure message says which was active.
  const bool have_c = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr || std::setlocale(LC_ALL, "de_DE") != nullptr;
  const auto r = Json::parse("[0.5,1234.25,-1e-3,12]");
  std::string written;
  if (r) r->write_into(written);
  // Both locales are put back before the first assertion, since ASSERT_TRUE returns early and
  // would leave them changed for the tests that follow.
  std::setlocale(LC_ALL, c_old.c_str());
  std::locale::global(old);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(written, "[0.5,1234.25,-0.001,12]") << (have_c ? "with" : "without") << " a C locale";
}

}  // namespace
