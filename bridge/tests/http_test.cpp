// HTTP requests to the relay: the address rules, the request as the server reads it, the bounded read, the
// answer reader, and TLS with the chain, the host name and the server name checked.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "ombric_bridge/auth.hpp"
#include "ombric_bridge/native.hpp"
#include "support/relay.hpp"

namespace {

namespace native = ombric_bridge::native;
using native::Answer;
using native::parse_answer;

// Views the string's characters as the bytes parse_answer takes, without copying, so the text has
// to outlive the call.
std::expected<Answer, std::string> http_t_parse(const std::string& text) {
  return parse_answer(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TEST(BridgeHttp, ParseAnswer) {
  struct Case {
    std::string text;
    std::expected<Answer, std::string> want;
  };
  // The chunked cases append their body to this head, so each differs just in how its chunks are
  // written.
  const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  // The head must end with a blank line, and the status must be a number in range: 65536 and -1
  // are refused, "+401" is taken. Invalid body bytes become U+FFFD. Chunk sizes are hexadecimal,
  // so " A " means 10 bytes, and anything after ";" is ignored. A broken chunk is no error:
  // reading stops and the chunks before it are kept, so "4 abcd" followed by a cut chunk of 9
  // gives "abcd".
  const Case cases[] = {
      {"HTTP/1.1 200 OK", std::unexpected("the answer ended early")},
      {"", std::unexpected("the answer ended early")},
      {"HTTP/1.1 200 OK\r\nA: b\r\n", std::unexpected("the answer ended early")},
      {"HTTP/1.1 OK\r\n\r\n", std::unexpected("the answer has no status")},
      {"HTTP/1.1\r\n\r\n", std::unexpected("the answer has no status")},
      {"HTTP/1.1 65536 Big\r\n\r\n", std::unexpected("the answer has no status")},
      {"HTTP/1.1 -1 Neg\r\n\r\n", std::unexpected("the answer has no status")},
      {"HTTP/1.1 200 OK\r\n\r\n{\"a\":1}", Answer{200, "{\"a\":1}"}},
      {"HTTP/1.1 +401 Unauthorized\r\n\r\n", Answer{401, ""}},
      {"HTTP/1.1\xC2\xA0" "204\xE2\x80\x83No\r\n\r\n", Answer{204, ""}},  // Unicode white space between words
      {"HTTP/1.1 200 OK\r\n\r\nbad \xFF byte", Answer{200, "bad \xEF\xBF\xBD byte"}},
      {chunked + "4\r\nabcd\r\n3\r\nefg\r\n0\r\n\r\n", Answer{200, "abcdefg"}},
      {"HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: CHUNKED\r\n\r\n4\r\nabcd\r\n0\r\n\r\n", Answer{200, "abcd"}},
      {chunked + "5;name=value\r\nhello\r\n0\r\n\r\n", Answer{200, "hello"}},
      {chunked + " A \r\n0123456789\r\n0\r\n\r\n", Answer{200, "0123456789"}},
      {chunked + "4\r\nabcd\r\n9\r\nefg", Answer{200, "abcd"}},                // a cut last chunk
      {chunked + "4\r\nabcd\r\nzz\r\nefg\r\n", Answer{200, "abcd"}},           // not a size
      {chunked + "4\r\nabcd\r\nffffffffffffffff\r\nx\r\n", Answer{200, "abcd"}},  // a size past the end
      {chunked + "4\r\nabcd\r\n1ffffffffffffffff\r\nx\r\n", Answer{200, "abcd"}},  // beyond 64 bits
      {chunked + "4\r\nabcd\r\n\xFF\r\nx\r\n", Answer{200, "abcd"}},           // a size line that isn't UTF-8
      {chunked + "2\r\nab\r\n2\r\ncd", Answer{200, "abcd"}},                   // no CR LF after the last chunk
  };
  for (const auto& c : cases) EXPECT_EQ(http_t_parse(c.text), c.want) << c.text;
}

TEST(BridgeHttp, AddressesThatArentHttp) {
  for (const std::string address : {"ftp://host/", "host/", "HTTPS://host/", "://host"}) {
    auto r = native::http("GET", address, {}, std::nullopt);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), address + " isn't an http address");
  }
}

TEST(BridgeHttp, TheServerReadsTheRequest) {
  test_relay::Relay relay;
  // The relay's port is known only once it runs, and the Host header is expected to carry it.
  const std::string host = "localhost:" + std::to_string(relay.port());
  auto r = native::http("POST", "http://" + host + "/v1/device/token?x=1", {{"X-Extra", "yes"}},
                        native::Body{"application/x-www-form-urlencoded", "grant_type=nothing"});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->status, 400);  // an error status is an answer, not a failure
  EXPECT_EQ(r->body, R"({"error":"invalid_grant"})");
  // A copy of what the relay has recorded so far; it has to be fetched again after the next
  // request, as is done below.
  auto seen = relay.seen();
  ASSERT_EQ(seen.requests.size(), 1u);
  EXPECT_EQ(seen.requests[0].method, "POST");
  EXPECT_EQ(seen.requests[0].target, "/v1/device/token?x=1");
  EXPECT_EQ(seen.requests[0].host, host);
  EXPECT_EQ(seen.requests[0].content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(seen.requests[0].body, "grant_type=nothing");

  // No path: "/" and the authority as written.
  auto bare = native::http("GET", "http://127.0.0.1:" + std::to_string(relay.port()), {}, std::nullopt);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(bare->status, 404);
  seen = relay.seen();
  // Requests add up over the relay's life, so the second one is at index 1; at() throws if it was
  // never recorded.
  EXPECT_EQ(seen.requests.at(1).target, "/");
  EXPECT_EQ(seen.requests.at(1).host, "127.0.0.1:" + std::to_string(relay.port()));
}

TEST(BridgeHttp, TokenAndDeviceEndpoints) {
  test_relay::Relay relay;
  const std::string base = relay.http_address();
  const std::string verifier = "a-verifier-of-forty-three-characters-000000";
  // The challenge is the base64url form of the verifier's SHA-256. The relay is given just the
  // challenge, and the client later proves itself by sending the verifier.
  const std::string challenge = ombric_bridge::auth::base64url(ombric_bridge::auth::sha256(verifier));
  auto post = [&](const std::vector<std::pair<std::string, std::string>>& form) {
    return native::http("POST", base + "/v1/device/token", {},
                        native::Body{"application/x-www-form-urlencoded", ombric_bridge::auth::form(form)});
  };
  // Everything but the verifier is fixed, so the exchanges differ in that alone.
  auto exchange = [&](const std::string& v) {
    return post({{"grant_type", "authorization_code"}, {"code", "c1"}, {"code_verifier", v},
                 {"redirect_uri", "http://127.0.0.1:9/cb"}});
  };
  relay.add_code("c1", challenge, "http://127.0.0.1:9/cb", "dev-7", "ann");
  EXPECT_EQ(exchange("wrong")->status, 400);  // the S256 check, and the code is spent
  EXPECT_EQ(exchange(verifier)->status, 400);
  // A failed exchange uses the code up, so even the right verifier was refused just above; the
  // code has to be registered again before the exchange that succeeds.
  relay.add_code("c1", challenge, "http://127.0.0.1:9/cb", "dev-7", "ann");
  auto granted = exchange(verifier);
  ASSERT_EQ(granted->status, 200);
  auto tokens = ombric_bridge::auth::Tokens::from_json(granted->body);
  ASSERT_TRUE(tokens.has_value()) << tokens.error();
  EXPECT_EQ(tokens->device_id, "dev-7");
  EXPECT_EQ(tokens->username, "ann");

  // Refresh tokens rotate: each works once.
  auto refresh = [&](const std::string& t) { return post({{"grant_type", "refresh_token"}, {"refresh_token", t}}); };
  // The old token is sent a second time after the renewal and must fail, while the renewal's
  // answer carries a different one.
  auto renewed = refresh(tokens->refresh_token);
  ASSERT_EQ(renewed->status, 200);
  EXPECT_EQ(refresh(tokens->refresh_token)->status, 400);
  auto next = ombric_bridge::auth::Tokens::from_json(renewed->body);
  EXPECT_NE(next->refresh_token, tokens->refresh_token);

  // Signs with the access token from the renewal, so this also shows that the renewed tokens work.
  auto unpair = native::http("DELETE", base + "/v1/devices/dev-7", {{"Authorization", "Bearer " + next->access_token}},
                             std::nullopt);
  EXPECT_EQ(unpair->status, 204);
  EXPECT_EQ(native::http("DELETE", base + "/v1/devices/dev-7", {}, std::nullopt)->status, 401);
  // One entry, although two deletions were sent: the one without a token got 401 and removed
  // nothing.
  EXPECT_EQ(relay.seen().deleted, std::vector<std::string>{"dev-7"});
}

TEST(BridgeHttp, AServerThatNeverClosesIsParsedAfterTheReadLimit) {
  test_relay::Config config;
  // The connection stays open after the answer, so the client can't rely on its end to know the
  // answer is complete.
  config.hold_open = true;
  test_relay::Relay relay(config);
  native::Options options;
  // In seconds, kept short because the test waits it out in full.
  options.read_timeout = 0.3;
  const auto t0 = std::chrono::steady_clock::now();
  auto r = native::http("GET", relay.http_address() + "/x", {}, std::nullopt, options);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(r->status, 404);
  EXPECT_EQ(r->body, R"({"error":"not_found"})");
  // The lower bound shows the client really waited for the limit of 0.3 s, with some slack for the
  // clock; the upper one that it didn't fall back to the far longer default.
  EXPECT_GE(took, 0.25);
  EXPECT_LT(took, 10);
}

// A server that sends a head and far more body than the reader takes, and never closes.
TEST(BridgeHttp, ReadingStopsAtTheAnswerLimit) {
  namespace asio = boost::asio;
  asio::io_context io;
  // Port 0 lets the system choose a free one. The acceptor listens before the thread starts, so
  // the client can connect even if accept hasn't been reached yet.
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  const auto port = acceptor.local_endpoint().port();
  std::thread server([&] {
    boost::system::error_code ec;
    auto socket = acceptor.accept(ec);
    if (ec) return;
    const std::string head = "HTTP/1.1 200 OK\r\n\r\n";
    // Well over the limit, so the client has to stop by its own count rather than at the end of
    // the data.
    std::string body(3 * native::ANSWER_LIMIT, 'z');
    // The error_code form matters: a thrown exception would leave the thread and end the whole
    // test program.
    asio::write(socket, asio::buffer(head + body), ec);  // the client stops reading: this ends with an error
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  });
  const auto t0 = std::chrono::steady_clock::now();
  auto r = native::http("GET", "http://127.0.0.1:" + std::to_string(port) + "/", {}, std::nullopt);
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ASSERT_TRUE(r.has_value()) << r.error();
  // The limit covers head and body together. The head is 19 bytes, 15 for the status line and 4
  // for the two line ends, so that much less is left for the body.
  EXPECT_EQ(r->body.size(), native::ANSWER_LIMIT - 19);
  EXPECT_LT(took, 15);  // not the 20-second read time-out
  server.join();
}

TEST(BridgeHttp, ConnectionErrorsNameTheHost) {
  boost::asio::io_context io;
  // Binding to port 0 and closing again yields a port number that was free a moment ago, so the
  // connection should be refused.
  boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  const auto port = probe.local_endpoint().port();
  probe.close();  // nothing listens there now
  auto r = native::http("GET", "http://127.0.0.1:" + std::to_string(port) + "/", {}, std::nullopt);
  ASSERT_FALSE(r.has_value());
  // rfind with position 0 looks for a match just at the start, so this tests the prefix. The
  // system's own wording follows it and is left open.
  EXPECT_EQ(r.error().rfind("127.0.0.1: ", 0), 0u) << r.error();
  // The .invalid ending is reserved and never resolves, so this fails at the name lookup instead
  // of the connection.
  auto unknown = native::http("GET", "http://no-such-host.invalid/", {}, std::nullopt);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().rfind("no-such-host.invalid", 0), 0u) << unknown.error();
}

TEST(BridgeHttp, TlsChecksChainAndName) {
  const auto& pki = test_relay::Pki::shared();
  struct Case {
    const char* what;
    test_relay::Identity server;
    std::string trusted;
    bool works;
  };
  // Each failing case breaks one thing: the signing authority, the name in the certificate, or the
  // set of trusted authorities. An empty authority means the system's store, which doesn't know
  // the test authority. A self-signed certificate is accepted when it is itself passed as trusted,
  // and refused otherwise.
  const Case cases[] = {
      {"the test authority", pki.localhost, pki.authority, true},
      {"a self-signed certificate passed as trusted", pki.self_signed, pki.self_signed.cert, true},
      {"an untrusted authority", pki.by_untrusted, pki.authority, false},
      {"a certificate for another name", pki.other_name, pki.authority, false},
      {"another authority trusted", pki.localhost, pki.untrusted_authority, false},
      {"the system trust store", pki.localhost, "", false},
      {"a self-signed certificate not trusted", pki.self_signed, pki.authority, false},
  };
  for (const auto& c : cases) {
    test_relay::Config config;
    config.tls = c.server;
    // A new relay per case, so the recorded names and requests belong to this connection alone.
    test_relay::Relay relay(config);
    native::Options options;
    options.authority = c.trusted;
    auto r = native::http("GET", relay.http_address() + "/hello", {}, std::nullopt, options);
    const auto seen = relay.seen();
    if (c.works) {
      ASSERT_TRUE(r.has_value()) << c.what << ": " << r.error();
      EXPECT_EQ(r->status, 404) << c.what;
      // The name sent in the TLS handshake is the host without its port.
      EXPECT_EQ(seen.server_names, std::vector<std::string>{"localhost"}) << c.what;
    } else {
      ASSERT_FALSE(r.has_value()) << c.what;
      EXPECT_EQ(r.error().rfind("localhost: ", 0), 0u) << c.what << ": " << r.error();
      EXPECT_TRUE(seen.requests.empty()) << c.what;  // nothing was written
    }
  }

  // An address literal is checked against the certificate's addresses and sent no server name.
  test_relay::Config config;
  config.tls = pki.localhost;
  test_relay::Relay relay(config);
  native::Options options;
  options.authority = pki.authority;
  auto r = native::http("GET", "https://127.0.0.1:" + std::to_string(relay.port()) + "/", {}, std::nullopt, options);
  ASSERT_TRUE(r.has_value()) << r.error();
  // The handshake is recorded with an empty name, so the list has one empty entry rather than
  // none.
  EXPECT_EQ(relay.seen().server_names, std::vector<std::string>{""});
  // A missing authority file is an error, never a session without checks.
  options.authority = (pki.dir / "missing.pem").string();
  EXPECT_FALSE(native::http("GET", relay.http_address() + "/", {}, std::nullopt, options).has_value());
}

}  // namespace
