// Sign-in encodings: digests and Base64 against Python's hashlib and base64, form fields, token answers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_bridge/auth.hpp"

namespace {

namespace auth = ombric_bridge::auth;

// Writes the high half of each byte first, the order Python's hexdigest uses.
std::string auth_t_hex(const std::array<std::uint8_t, 32>& d) {
  static constexpr char h[] = "0123456789abcdef";
  std::string s;
  for (auto b : d) s += {h[b >> 4], h[b & 15]};
  return s;
}

TEST(BridgeAuth, KnownDigestsAndChallenges) {
  EXPECT_EQ(auth_t_hex(auth::sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(auth_t_hex(auth::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // At 56 bytes, the message plus its padding byte and 8-byte length no longer fits one 64-byte
  // block, so this covers padding that spills into a second.
  EXPECT_EQ(auth_t_hex(auth::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  const auto empty = auth::sha256("");
  EXPECT_EQ(auth::base64url(empty), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
  // The example pair from the PKCE standard, RFC 7636. The digest's raw 32 bytes are encoded, not
  // their hex text.
  EXPECT_EQ(auth::base64url(auth::sha256("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // Three, two and one bytes give four, three and two characters, with no padding signs.
  EXPECT_EQ(auth::base64url(std::string_view("abc")), "YWJj");
  EXPECT_EQ(auth::base64url(std::string_view("ab")), "YWI");
  EXPECT_EQ(auth::base64url(std::string_view("a")), "YQ");
  EXPECT_EQ(auth::base64url(std::string_view("")), "");
}

// Random byte strings of every length remainder, digested and encoded here and by python3.
TEST(BridgeAuth, AgreesWithPython) {
  // The fixed seed makes a failing input come back on the next run.
  std::mt19937_64 rng(7);
  std::vector<std::string> inputs;
  for (int n = 0; n < 60; ++n) {
    // Every third input is stretched to n * 37 bytes, up to 2109 for n = 57, to span many digest
    // blocks. The others keep n bytes and supply the remainders 1 and 2.
    std::string s(static_cast<std::size_t>(n % 3 == 0 ? n * 37 : n), '\0');
    for (char& c : s) c = static_cast<char>(rng());
    inputs.push_back(std::move(s));
  }
  // The process id keeps test runs going on at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("bridge_auth_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner scope closes and flushes the file before Python opens it.
    std::ofstream f(dir / "in.txt");
    for (const auto& s : inputs) {
      // Hex keeps newlines and zero bytes in the random data from breaking the one-input-per-line
      // format.
      for (unsigned char c : s) f << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
      f << "\n";
    }
  }
  const std::string cmd =
      "python3 -c \"import sys,hashlib,base64\n"
      "for l in open(sys.argv[1]):\n"
      " b=bytes.fromhex(l.strip())\n"
      " print(hashlib.sha256(b).hexdigest(), base64.urlsafe_b64encode(b).decode().rstrip('=') or '-')\" " +
      (dir / "in.txt").string();
  FILE* p = ::popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ASSERT_EQ(::pclose(p), 0);
  std::filesystem::remove_all(dir);
  std::istringstream lines(out);
  for (const auto& s : inputs) {
    std::string digest, b64;
    ASSERT_TRUE(lines >> digest >> b64);
    EXPECT_EQ(auth_t_hex(auth::sha256(s)), digest) << s.size();
    // The script prints "-" for an empty encoding, because >> skips blanks and would otherwise
    // take the next line's digest as this value.
    EXPECT_EQ(auth::base64url(std::string_view(s)), b64 == "-" ? "" : b64) << s.size();
  }
}

TEST(BridgeAuth, FormFields) {
  // Encoding works byte by byte with upper-case hex, and a space becomes %20 rather than a plus.
  EXPECT_EQ(auth::enc("a b&c=d/\xC3\xA9"), "a%20b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(auth::enc("A-z._~9"), "A-z._~9");
  EXPECT_EQ(auth::enc(""), "");
  EXPECT_EQ(auth::enc("+%\x7f"), "%2B%25%7F");
  struct Case {
    std::string in, want;
  };
  // A percent sign without two hex digits after it stays as it is: in "%+A" only the plus changes,
  // and in "%%41" the first sign stays while %41 becomes A. A lone C3 isn't valid UTF-8 and turns
  // into the replacement character.
  const Case decs[] = {{"a+b%20c", "a b c"},    {"100%", "100%"},           {"%zz", "%zz"}, {"%+A", "% A"},
                       {"%C3", "\xEF\xBF\xBD"}, {"%c3%a9%2b", "\xC3\xA9+"}, {"%4", "%4"},   {"%%41", "%A"}};
  for (const auto& c : decs) EXPECT_EQ(auth::dec(c.in), c.want) << c.in;
  // dec undoes enc for any valid text.
  for (std::string s : {"", "a b&c=d/\xC3\xA9", "100% + ~", "\xF0\x9F\x98\x80=&"})
    EXPECT_EQ(auth::dec(auth::enc(s)), s);

  const std::vector<std::pair<std::string, std::string>> pairs = {{"a", "1"}, {"b c", "&"}};
  EXPECT_EQ(auth::form(pairs), "a=1&b%20c=%26");
  EXPECT_EQ(auth::form({}), "");

  // The first of several equal names wins, a name without "=" has an empty value, and only the
  // first "=" separates.
  EXPECT_EQ(auth::field("x=1&y=2&x=3", "x"), "1");
  EXPECT_EQ(auth::field("flag&y=2", "flag"), "");
  EXPECT_EQ(auth::field("y=2", "x"), std::nullopt);
  // Names are decoded before they are compared: %6D is m.
  EXPECT_EQ(auth::field("na%6De=v", "name"), "v");
  EXPECT_EQ(auth::field("a=b=c", "a"), "b=c");
  EXPECT_EQ(auth::field("&&code=x%2By+z", "code"), "x+y z");
  // An empty input counts as one pair with an empty name, so asking for "" finds an empty value
  // while "x" finds none.
  EXPECT_EQ(auth::field("", ""), "");
  EXPECT_EQ(auth::field("", "x"), std::nullopt);
}

TEST(BridgeAuth, TokenAnswers) {
  auto ok = auth::Tokens::from_json(R"({"access_token":"A","refresh_token":"R","device_id":"D"})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->access_token, "A");
  EXPECT_EQ(ok->refresh_token, "R");
  EXPECT_EQ(ok->device_id, "D");
  // The user name and lifetime are optional and fall back to empty and 0.
  EXPECT_EQ(ok->username, "");
  EXPECT_EQ(ok->expires_in, 0u);
  auto full = auth::Tokens::from_json(
      R"({"expires_in":3600,"username":"ann","access_token":"A","refresh_token":"R","device_id":"D","username":"x"})");
  ASSERT_TRUE(full);
  // Of two equal keys the first counts, here too.
  EXPECT_EQ(full->username, "ann");
  EXPECT_EQ(full->expires_in, 3600u);
  // An unusable lifetime reads as 0 and doesn't fail the sign-in answer.
  for (auto bad : {R"({"access_token":"A","refresh_token":"R","device_id":"D","expires_in":-5})",
                   R"({"access_token":"A","refresh_token":"R","device_id":"D","expires_in":1.5})"})
    EXPECT_EQ(auth::Tokens::from_json(bad)->expires_in, 0u);

  struct Case {
    std::string in, want;
  };
  // A value of the wrong type counts as missing, and so does every field when the answer isn't an
  // object. The last input is 26 bytes long, so its error points at the end, where another key
  // should begin.
  const Case errors[] = {
      {R"({"access_token":"secretA","refresh_token":"secretR"})", "the relay's token answer has no device_id"},
      {R"({"access_token":"secretA","refresh_token":7,"device_id":"D"})",
       "the relay's token answer has no refresh_token"},
      {R"({"refresh_token":"secretR"})", "the relay's token answer has no access_token"},
      {R"(["secretA"])", "the relay's token answer has no access_token"},
      {R"({"access_token":"secretA",)", "a string expected at byte 26"},
  };
  for (const auto& c : errors) {
    auto r = auth::Tokens::from_json(c.in);
    ASSERT_FALSE(r) << c.in;
    EXPECT_EQ(r.error(), c.want);
    EXPECT_EQ(r.error().find("secret"), std::string::npos);  // no token text in an error
  }
}

}  // namespace
