// STEP lexer and instance table: tokens, strings, numbers, nesting, the data-section scan with its
// progress and cancel checks, the accessors and their messages.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cadkernel/control.hpp"
#include "alloc_count.hpp"
#include "cadkernel/io/step_read.hpp"
#include "cadkernel/io/step_structure.hpp"

namespace {

using namespace cadkernel::io::step_read;
using cadkernel::control::Control;

// The parameter list of text rendered as one list, or the error message.
std::string lex(std::string_view text) {
  // An argument list comes back as a bare vector, so it is wrapped in a List before rendering.
  // That is why every expected text starts with `List([`, even for a single parameter. Errors
  // return as their message, so one string comparison covers both outcomes.
  Lexer lx{text};
  auto r = lx.args();
  if (!r) return r.error().message();
  return render(Arg{Arg::List{std::move(*r)}});
}

// Success maps to "ok", so a case that should fail but scans cleanly shows up as a plain mismatch
// in the comparison.
std::string scan_error(std::string_view text) {
  auto r = Reader::scan(text, Control{});
  return r ? std::string("ok") : r.error().message();
}

// A failed scan is reported with EXPECT, because ASSERT would need a void function, and the caller
// then goes on with an empty reader. Callers pass string literals, which outlive the returned
// reader whatever it keeps of the text.
Reader scan(std::string_view text) {
  auto r = Reader::scan(text, Control{});
  EXPECT_TRUE(r) << r.error().message();
  return r ? std::move(*r) : Reader{};
}

// One input and its expected result, shared by the table-driven tests below. The expected text may
// be null only where the loop handles that, as in the lexer error test.
struct LexerCase {
  const char* text;
  const char* want;
};

TEST(StepLexer, Parameters) {
  // A decimal point or an exponent makes a number a Real, so `1.` and `1E5` are reals while `+7`
  // is an Int. Enumeration and type names come out in upper case. The two 19-digit integers are
  // the exact limits of a signed 64-bit value.
  const LexerCase cases[] = {
      {"()", "List([])"},
      {"( )", "List([])"},
      {"(-5,+7,0)", "List([Int(-5), Int(7), Int(0)])"},
      {"(1.E-3,1E5,+2.5,-0.25e1,1.)", "List([Real(0.001), Real(100000.0), Real(2.5), Real(-2.5), Real(1.0)])"},
      {"(1.E-5)", "List([Real(1e-5)])"},
      // Underflow reads as zero, keeping the sign.
      {"(1.E-400,-2.5E-999)", "List([Real(0.0), Real(-0.0)])"},
      {"(9223372036854775807,-9223372036854775808)", "List([Int(9223372036854775807), Int(-9223372036854775808)])"},
      {"(#12,$,*,.t.,.UNSPECIFIED.)", "List([Ref(12), Null, Star, Enum(\"T\"), Enum(\"UNSPECIFIED\")])"},
      {"(length_measure(2.5))", "List([Typed(\"LENGTH_MEASURE\", [Real(2.5)])])"},
      {"(A(B(1)),_X-1())", "List([Typed(\"A\", [Typed(\"B\", [Int(1)])]), Typed(\"_X-1\", [])])"},
      {"((1,(2)),())", "List([List([Int(1), List([Int(2)])]), List([])])"},
      {"( /* a */ 1 /* b */ , /**/ 2 /* c*/ )", "List([Int(1), Int(2)])"},
      {"(\t\n\r\f1)", "List([Int(1)])"},
      {"('')", "List([Str(\"\")])"},
      {"('it''s','''')", "List([Str(\"it's\"), Str(\"'\")])"},
      {"('a;)\nb')", "List([Str(\"a;)\\nb\")])"},
      {"('say \"hi\"')", "List([Str(\"say \\\"hi\\\"\")])"},
  };
  for (const auto& c : cases) EXPECT_EQ(lex(c.text), c.want) << c.text;
}

TEST(StepLexer, Errors) {
  // Byte positions count from zero and name the place where the expected token is missing, after
  // blanks are skipped: in `(1 2)` the second number sits at byte 3. A run such as `1-2` or
  // `1.5.5` is taken as one number and rejected whole. Blanks are not skipped between `#` and its
  // digits. The rejected id is 2^64, one more than fits in 64 bits.
  const LexerCase cases[] = {
      {"(-)", "STEP: bad integer `-`"},
      {"(+)", "STEP: bad integer `+`"},
      {"(12345678901234567890)", "STEP: bad integer `12345678901234567890`"},
      {"(9223372036854775808)", "STEP: bad integer `9223372036854775808`"},
      {"(1-2)", "STEP: bad integer `1-2`"},
      {"(+-3)", "STEP: bad integer `+-3`"},
      {"(1.E999)", "STEP: bad real `1.E999`"},
      {"(-1.E999)", "STEP: bad real `-1.E999`"},
      {"(1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000.0)",
       nullptr},
      {"(+-1.5)", "STEP: bad real `+-1.5`"},
      {"(1.5.5)", "STEP: bad real `1.5.5`"},
      {"(1E)", "STEP: bad real `1E`"},
      {"(1.5E+-2)", "STEP: bad real `1.5E+-2`"},
      {"('abc", "STEP: unterminated string"},
      {"('abc''", "STEP: unterminated string"},
      {"(", "STEP: unexpected end"},
      {"(1,", "STEP: unexpected end"},
      {"(1", "STEP: expected `,` or `)` at byte 2"},
      {"(1 2)", "STEP: expected `,` or `)` at byte 3"},
      {"(# 5)", "STEP: bad instance id at byte 2"},
      {"(#)", "STEP: bad instance id at byte 2"},
      {"(#18446744073709551616)", "STEP: bad instance id at byte 2"},
      {"(=)", "STEP: expected a name at byte 1"},
      {"(A)", "STEP: expected `(` at byte 2"},
      {"(.T)", "STEP: expected `.` at byte 3"},
      {"(..)", "STEP: expected a name at byte 2"},
      {"x", "STEP: expected `(` at byte 0"},
      {"\v()", "STEP: expected `(` at byte 0"},
  };
  // A null expectation marks the number whose magnitude is too large for a double. Its message
  // repeats the whole digit string, so only the beginning is compared.
  for (const auto& c : cases) {
    if (c.want) {
      EXPECT_EQ(lex(c.text), c.want) << c.text;
    } else {
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test.
      EXPECT_EQ(lex(c.text).rfind("STEP: bad real `1000", 0), 0u) << c.text;
    }
  }
  // The largest id and a comment that never ends.
  EXPECT_EQ(lex("(#18446744073709551615)"), "List([Ref(18446744073709551615)])");
  // The open comment swallows the rest of the text, so the error lands on byte 12, the length of
  // the input, and not on the place where the comment began.
  EXPECT_EQ(lex("(1 /* no end"), "STEP: expected `,` or `)` at byte 12");
  // Slash, star, slash opens a comment that the next star-slash closes.
  EXPECT_EQ(lex("(1 /*/ 2 */)"), "List([Int(1)])");
}

TEST(StepLexer, NestingIsCapped) {
  // Builds n opening and n closing parentheses. The outermost list counts as level one, so 64 is
  // the deepest accepted input, and with 65 the error is at byte 64, the offset of the 65th
  // parenthesis.
  const auto nested = [](std::size_t n) { return std::string(n, '(') + std::string(n, ')'); };
  EXPECT_EQ(lex(nested(64)).substr(0, 10), "List([List");
  EXPECT_EQ(lex(nested(65)), "STEP: lists nested too deeply at byte 64");
  // Deep enough to overflow the stack of a recursive reader without a cap.
  EXPECT_EQ(lex(std::string(100000, '(')), "STEP: lists nested too deeply at byte 64");
  // Typed parameters count as levels; the count falls again after each list closes.
  std::string typed = "(";
  // The outer list plus 63 typed parameters makes exactly 64 levels, hence the 64 closing
  // parentheses below.
  for (int i = 0; i < 63; ++i) typed += "A(";
  typed += std::string(64, ')');
  EXPECT_EQ(lex(typed).substr(0, 18), "List([Typed(\"A\", [");
  // Each half reaches level 64 with the outer list. If the count did not fall after the first half
  // closed, the second half would go past the cap.
  EXPECT_EQ(lex("(" + nested(63) + "," + nested(63) + ")").substr(0, 5), "List(");
}

TEST(StepLexer, StringEscapes) {
  // Expected values are decoded UTF-8. The pair D83D DE00 joins to 0x10000 + 0x3D * 0x400 + 0x200
  // = 0x1F600, the same character as the eight-digit form. `\S\i` adds 0x80 to 0x69 and gives
  // 0xE9, while `\PA\` leaves no output. The literal with 0xFF is split in two because the hex
  // escape would otherwise take in the following b.
  const LexerCase cases[] = {
      {"plain", "plain"},
      {"a\\\\b", "a\\b"},
      {"\\X\\E9t\\X\\e9", "été"},
      {"\\X2\\00E9007A\\X0\\!", "éz!"},
      {"\\X2\\000A\\X0\\", "\n"},
      {"\\X2\\D83DDE00\\X0\\", "😀"},
      {"\\X4\\0001F600\\X0\\", "😀"},
      {"\\S\\i\\PA\\x", "éx"},
      // Lone surrogates and code points past U+10FFFF become U+FFFD.
      {"\\X2\\D83D\\X0\\", "\uFFFD"},
      {"\\X2\\DE00D83D0041\\X0\\", "\uFFFD\uFFFDA"},
      {"\\X4\\00110000\\X0\\", "\uFFFD"},
      // Anything that is no complete escape stays as written.
      {"a\\b", "a\\b"},
      {"\\X\\G1", "\\X\\G1"},
      {"\\X2\\00E\\X0\\", "\\X2\\00E\\X0\\"},
      {"\\X2\\00E9", "\\X2\\00E9"},
      {"\\S\\", "\\S\\"},
      {"\\N\\", "\\N\\"},
      {"end\\", "end\\"},
      // Bytes outside escapes are UTF-8; invalid ones become U+FFFD.
      {"caf\xC3\xA9", "café"},
      {"a\xFF" "b", "a\uFFFDb"},
      // What the writer makes of the name a\X\E9 reads back as written.
      {"a\\\\X\\\\E9", "a\\X\\E9"},
  };
  for (const auto& c : cases) {
    // The case text goes between the quotes unchanged, so a backslash at its end meets the closing
    // quote and must not hide it. The string is a named variable so that its bytes outlive the
    // lexer and its result.
    const std::string text = std::string("('") + c.text + "')";
    Lexer lx{text};
    auto r = lx.args();
    ASSERT_TRUE(r) << c.text << ": " << r.error().message();
    // The size and type checks must stop the test here, because the lines after them index the
    // list and dereference the pointer for the string.
    ASSERT_EQ(r->size(), 1u);
    ASSERT_TRUE((*r)[0].as<Arg::Str>()) << c.text;
    EXPECT_EQ((*r)[0].as<Arg::Str>()->s, c.want) << c.text;
  }
}

TEST(StepScan, Table) {
  // The smallest accepted input: a data section without instances is valid and gives an empty
  // table.
  const Reader empty = scan("DATA;ENDSEC;");
  EXPECT_TRUE(empty.table.empty());

  // Comments and line breaks between every two tokens of a complex instance.
  const Reader r = scan(
      "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nENDSEC;\nDATA;\n"
      "#7 /*c*/ = /*c*/ (\n/*c*/ first /*c*/ ( /*c*/ ) /*c*/\nSECOND\n(\n3\n,\n2.5\n)\n/*c*/ ) /*c*/ ;\n"
      "#2=POINT('p');\n#9=();\nENDSEC;\nEND-ISO-10303-21;\n");
  ASSERT_EQ(r.table.size(), 3u);
  // The reference points at the entity held for `r`, so it is usable only while that reader lives.
  // Both parts belong to the one instance and keep their written order, and the lower-case `first`
  // is stored in upper case.
  const auto& e = *r.ent(7).value();
  ASSERT_EQ(e.parts.size(), 2u);
  EXPECT_EQ(e.parts[0].name, "FIRST");
  EXPECT_TRUE(e.parts[0].args.empty());
  EXPECT_EQ(e.parts[1].name, "SECOND");
  EXPECT_EQ(render(Arg{Arg::List{e.parts[1].args}}), "List([Int(3), Real(2.5)])");
  // A lookup by name returns the address of the part inside the entity, not a copy, and null when
  // no part has that name.
  EXPECT_EQ(e.find("SECOND"), &e.parts[1]);
  EXPECT_EQ(e.find("THIRD"), nullptr);
  EXPECT_EQ(r.ent(2).value()->parts[0].name, "POINT");
  EXPECT_TRUE(r.ent(9).value()->parts.empty());

  // Anything from E on ends the data section.
  EXPECT_EQ(scan("DATA;#1=A();EXTRA junk (").table.size(), 1u);
  // Instance numbers need be neither dense nor ordered.
  const Reader sparse = scan("DATA;#900=A();#3=B();#18446744073709551615=C();ENDSEC;");
  // The id here is 2^64 - 1, so the table cannot be an array indexed by number; #900 standing
  // before #3 also shows that file order does not matter.
  EXPECT_EQ(sparse.ent(18446744073709551615u).value()->parts[0].name, "C");
}

TEST(StepScan, Errors) {
  // An error at the length of the text means that the input ran out: `DATA;#1=A();` is 12 bytes
  // long and fails at byte 12. `DATA` without its semicolon does not open a section, and a
  // lower-case `end` does not close one.
  const LexerCase cases[] = {
      {"HEADER;ENDSEC;", "STEP: no DATA section"},
      {"DATA", "STEP: no DATA section"},
      {"DATA;", "STEP: unexpected input at byte 5"},
      {"DATA;#1=A();", "STEP: unexpected input at byte 12"},
      {"DATA;#1=A(); ", "STEP: unexpected input at byte 13"},
      {"DATA;# 1=A();ENDSEC;", "STEP: bad instance id at byte 6"},
      {"DATA;#1 A();ENDSEC;", "STEP: expected `=` at byte 8"},
      {"DATA;#1=A()ENDSEC;", "STEP: expected `;` at byte 11"},
      {"DATA;#1=A;ENDSEC;", "STEP: expected `(` at byte 9"},
      {"DATA;#1=(A()B;ENDSEC;", "STEP: expected `(` at byte 13"},
      {"DATA;#1=(A()", "STEP: expected a name at byte 12"},
      {"DATA;x", "STEP: unexpected input at byte 5"},
      {"DATA; end", "STEP: unexpected input at byte 6"},
      {"DATA;#1=A('x);ENDSEC;", "STEP: unterminated string"},
      // One number names one instance, in order or not.
      {"DATA;#17=A();#3=B();#17=A();ENDSEC;", "STEP: #17 is defined twice"},
      {"DATA;#3=A();#17=B();#17=A();ENDSEC;", "STEP: #17 is defined twice"},
      // The first DATA; anywhere starts the scan, here inside a comment of the header.
      {"HEADER; /* DATA; */ DATA;\n#1=A();ENDSEC;", "STEP: unexpected input at byte 17"},
  };
  for (const auto& c : cases) EXPECT_EQ(scan_error(c.text), c.want) << c.text;
  // Inside a header string too.
  EXPECT_EQ(scan("HEADER;FILE_NAME('DATA;#1=A();ENDSEC;');").table.size(), 1u);
}

TEST(StepScan, TableKeepsOffsetsAndParsesOnDemand) {
  std::string text = "DATA;\n";
  // Ids run downwards so that the checks on the first and last table entries prove the table ends
  // up sorted by id and not in file order.
  for (int i = 20000; i >= 1; --i) text += "#" + std::to_string(i) + "=CARTESIAN_POINT('a long name',(1.,2.,3.));\n";
  text += "ENDSEC;\n";
  // The scan keeps a number and an offset per record and builds no values: a few allocations, not one per record.
  const std::size_t before = testing_alloc::count();
  auto r = Reader::scan(text, Control{});
  // The difference is taken before the next assertion and before the threads start, so their
  // allocations are not charged to the scan.
  const std::size_t made = testing_alloc::count() - before;
  ASSERT_TRUE(r);
  EXPECT_LT(made, 100u);
  ASSERT_EQ(r->table.size(), 20000u);
  EXPECT_EQ(r->table.front().id, 1u);
  EXPECT_EQ(r->table.back().id, 20000u);
  EXPECT_EQ(r->keyword(5), "CARTESIAN_POINT");
  // An unknown id gives an empty keyword rather than an error, unlike a request for the instance
  // itself.
  EXPECT_EQ(r->keyword(20001), "");

  // Every thread asking for an instance gets the one parsed copy.
  std::vector<const cadkernel::io::step_read::Entity*> got(8, nullptr);
  std::vector<std::thread> threads;
  // The result vector has its full size before any thread starts, and each thread writes only its
  // own slot, so the slots need no lock.
  for (std::size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      // All threads walk the same ids and so compete for the same first parse. Steps of 7 from 1
      // do reach the recorded id: 1 + 7 * 100 = 701.
      for (std::uint64_t id = 1; id <= 20000; id += 7) {
        const auto e = r->ent(id);
        if (id == 701 && e) got[t] = *e;
      }
    });
  // Joining all threads first makes their writes visible to the comparisons that follow.
  for (auto& t : threads) t.join();
  for (const auto* e : got) EXPECT_EQ(e, got[0]);
  // Eight null pointers would pass the equality check above, so one of them must be shown to be a
  // real entity.
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(render(Arg{Arg::List{got[0]->parts[0].args}}), "List([Str(\"a long name\"), List([Real(1.0), Real(2.0), Real(3.0)])])");

  // A reader given the text to keep outlives the caller's copy.
  const Reader kept = Reader::scan(std::string("DATA;#4=POINT('p');ENDSEC;"), Control{}).value();
  EXPECT_EQ(kept.ent(4).value()->parts[0].name, "POINT");
}

TEST(StepScan, ProgressAndCancel) {
  std::string text = "HEADER;ENDSEC;\nDATA;\n";
  // Offset of the first byte after the section opener, which is where the first progress report is
  // expected.
  const std::size_t start = text.find("DATA;") + 5;
  for (int i = 1; i <= 20000; ++i) text += "#" + std::to_string(i) + "=CARTESIAN_POINT('',(1.,2.,3.));\n";
  text += "ENDSEC;\n";

  // The callback holds a reference to this vector, so it is declared before the control and
  // outlives it.
  std::vector<cadkernel::control::Progress> seen;
  Control c;
  c.progress = std::make_shared<const cadkernel::control::ProgressFn>(
      [&](const cadkernel::control::Progress& p) { seen.push_back(p); });
  auto r = Reader::scan(text, c);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->table.size(), 20000u);
  // Guards the calls to front and back below and ensures that at least one report lies between the
  // first and the last.
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen.front().done, start);
  EXPECT_EQ(seen.back().done, text.size());
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].total, text.size());
    EXPECT_EQ(seen[i].stage, 4);
    // About one report per 64 KiB: never closer than that, never much further apart than one instance.
    if (i > 0 && i + 1 < seen.size()) {
      EXPECT_GE(seen[i].done - seen[i - 1].done, 65536u);
      EXPECT_LT(seen[i].done - seen[i - 1].done, 65536u + 64u);
    }
  }
  // One report at the start, one at the end, and one per full interval: 768903 / 65536 gives 11,
  // so 13 in all. The count is exact because eleven overshoots of under 64 bytes stay far below
  // the remainder of 48007. Changing the record text or the number of records can upset that
  // margin.
  EXPECT_EQ(seen.size(), 2 + (text.size() - start) / 65536);

  Control stop;
  stop.cancel = std::make_shared<std::atomic<bool>>(true);
  auto cancelled = Reader::scan(text, stop);
  ASSERT_FALSE(cancelled);
  // Cancellation has its own test on the error, so a caller can tell it from malformed input.
  EXPECT_TRUE(cancelled.error().is_cancelled());

  // A flag raised mid-scan is seen at the next checkpoint.
  Control late;
  late.cancel = std::make_shared<std::atomic<bool>>(false);
  int calls = 0;
  late.progress = std::make_shared<const cadkernel::control::ProgressFn>([&](const cadkernel::control::Progress&) {
    // The first report comes at the start of the section, so raising the flag on the second one
    // places it after the first full interval, with most of the text still unread.
    if (++calls == 2) late.cancel->store(true);
  });
  auto stopped = Reader::scan(text, late);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().is_cancelled());
  // No third report may arrive: the flag has to stop the scan before it reaches another interval.
  EXPECT_EQ(calls, 2);
}

TEST(StepAccess, ValuesAndMessages) {
  const Reader r = scan(
      "DATA;#1=X(LENGTH_MEASURE(3),A(B(-2.5)),'abc',P(1,2),.T.,.f.,.U.,$,(1,2),#4,T((1)),.TRUE.);#2=();ENDSEC;");
  // Returns a copy of one argument of #1, counted from zero. The copy is a temporary that lasts
  // until the end of the full expression, so results are used up on the same line.
  const auto at = [&](std::size_t i) { return *r.arg(1, i).value(); };
  // Reading a number looks through typed wrappers at any depth shown here, one for LENGTH_MEASURE
  // and two for A(B(-2.5)), and turns an Int into a double.
  EXPECT_EQ(num(at(0)).value(), 3.0);
  EXPECT_EQ(num(at(1)).value(), -2.5);
  EXPECT_EQ(flag(at(4)).value(), true);
  EXPECT_EQ(flag(at(5)).value(), false);
  EXPECT_EQ(list(at(8)).value().size(), 2u);
  // Only the number is returned. Instance #4 is not in the table, and that is no error until
  // someone asks for it.
  EXPECT_EQ(reference(at(9)).value(), 4u);
  EXPECT_EQ(cadkernel::io::step_structure::ref_arg(r, 1, 9).value(), 4u);

  // Generic because the accessors return different result types; "ok" makes an unexpected success
  // visible in the comparison.
  const auto msg = [](const auto& res) { return res ? std::string("ok") : res.error().message(); };
  // P(1,2) has two arguments, so it is not unwrapped and the message shows it whole, while T((1))
  // is unwrapped first and the message shows only the inner list. The list and reference accessors
  // do not unwrap. Argument 12 is one past the end, as #1 has twelve arguments numbered 0 to 11.
  const std::pair<std::string, std::string> cases[] = {
      {msg(num(at(2))), "STEP: expected a number, found Str(\"abc\")"},
      {msg(num(at(3))), "STEP: expected a number, found Typed(\"P\", [Int(1), Int(2)])"},
      {msg(num(at(10))), "STEP: expected a number, found List([Int(1)])"},
      {msg(flag(at(6))), "STEP: expected .T. or .F., found Enum(\"U\")"},
      {msg(flag(at(7))), "STEP: expected .T. or .F., found Null"},
      {msg(flag(at(11))), "STEP: expected .T. or .F., found Enum(\"TRUE\")"},
      {msg(list(at(0))), "STEP: expected a list, found Typed(\"LENGTH_MEASURE\", [Int(3)])"},
      {msg(reference(at(0))), "STEP: expected a reference, found Typed(\"LENGTH_MEASURE\", [Int(3)])"},
      {msg(reference(at(8))), "STEP: expected a reference, found List([Int(1), Int(2)])"},
      {msg(r.ent(3)), "STEP: missing instance #3"},
      {msg(r.arg(3, 0)), "STEP: missing instance #3"},
      {msg(r.arg(1, 12)), "STEP: #1: missing argument 12"},
      {msg(r.arg(2, 0)), "STEP: #2: missing argument 0"},
      {msg(cadkernel::io::step_structure::ref_arg(r, 1, 0)),
       "STEP: expected a reference, found Typed(\"LENGTH_MEASURE\", [Int(3)])"},
      {msg(cadkernel::io::step_structure::ref_arg(r, 2, 0)), "STEP: #2: missing argument 0"},
      {msg(cadkernel::io::step_structure::ref_arg(r, 5, 0)), "STEP: missing instance #5"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  EXPECT_EQ(r.arg(3, 0).error().kind(), cadkernel::Error::Kind::InvalidInput);
  // Rendering escapes control characters, by short name for a tab and by code in braces for
  // others, so messages stay on one line.
  EXPECT_EQ(render(Arg{Arg::Str{"tab\there\x01"}}), "Str(\"tab\\there\\u{1}\")");
  EXPECT_EQ(render(Arg{Arg::Real{1e-7}}), "Real(1e-7)");
}

}  // namespace
