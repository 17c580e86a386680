// One HTTP/1.1 exchange: the address split, a TCP or TLS connection with time-outs, the request and a bounded read.
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <fmt/format.h>

#include "ombric_bridge/native.hpp"
#include "seconds.hpp"
#include "tls.hpp"

namespace ombric_bridge::native {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using boost::system::error_code;

struct HttpTarget {
  bool tls = false;
  std::string authority;
  std::string path;
  std::string host;
  std::string port;
};

std::expected<HttpTarget, std::string> http_split(std::string_view address) {
  const auto sep = address.find("://");
  const std::string_view scheme = sep == std::string_view::npos ? std::string_view() : address.substr(0, sep);
  if (scheme != "http" && scheme != "https") return std::unexpected(fmt::format("{} isn't an http address", address));
  HttpTarget t;
  t.tls = scheme == "https";
  const std::string_view rest = address.substr(sep + 3);
  const auto slash = rest.find('/');
  t.authority = std::string(rest.substr(0, slash));
  t.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  const auto colon = t.authority.rfind(':');
  t.host = t.authority.substr(0, colon);
  t.port = colon == std::string::npos ? (t.tls ? "443" : "80") : t.authority.substr(colon + 1);
  return t;
}

// Runs the context until the operation started by `start` has called back; its error.
template <class Start>
error_code http_wait(asio::io_context& io, Start start, std::size_t* moved = nullptr) {
  error_code result;
  start([&](error_code ec, auto n) {
    result = ec;
    if constexpr (std::is_convertible_v<decltype(n), std::size_t>)
      if (moved) *moved = n;
  });
  io.restart();
  io.run();
  return result;
}

std::string http_request(std::string_view method, const HttpTarget& t, const std::vector<Header>& headers,
                         const std::optional<Body>& body) {
  std::string out = fmt::format("{} {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\nAccept: application/json\r\n",
                                method, t.path, t.authority);
  for (const auto& [name, value] : headers) out += fmt::format("{}: {}\r\n", name, value);
  if (body)
    out += fmt::format("Content-Type: {}\r\nContent-Length: {}\r\n\r\n{}", body->content_type, body->text.size(),
                       body->text);
  else
    out += "Content-Length: 0\r\n\r\n";
  return out;
}

// Writes the request and reads until the server closes, a read fails or times out, or the limit is reached.
template <class Stream>
std::expected<std::vector<std::uint8_t>, std::string> http_exchange(asio::io_context& io, Stream& stream,
                                                                     beast::tcp_stream& tcp, const std::string& request,
                                                                     const Options& options) {
  tcp.expires_after(seconds(options.read_timeout));
  if (auto ec = http_wait(io, [&](auto done) { asio::async_write(stream, asio::buffer(request), done); }))
    return std::unexpected(ec.message());
  std::vector<std::uint8_t> got(ANSWER_LIMIT);
  std::size_t have = 0;
  while (have < got.size()) {
    std::size_t n = 0;
    tcp.expires_after(seconds(options.read_timeout));
    const auto ec = http_wait(
        io, [&](auto done) { stream.async_read_some(asio::buffer(got.data() + have, got.size() - have), done); },
        &n);
    have += n;
    if (ec) break;
  }
  got.resize(have);
  return got;
}

}  // namespace

std::expected<Answer, std::string> http(std::string_view method, std::string_view address,
                                        const std::vector<Header>& headers, const std::optional<Body>& body,
                                        const Options& options) {
  auto target = http_split(address);
  if (!target) return std::unexpected(target.error());
  const HttpTarget& t = *target;
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  error_code ec;
  const auto found = resolver.resolve(t.host, t.port, ec);
  if (ec) return std::unexpected(fmt::format("{}: {}", t.host, ec.message()));
  if (found.empty()) return std::unexpected(fmt::format("{} has no address", t.host));
  beast::tcp_stream tcp(io);
  tcp.expires_after(seconds(CONNECT_LIMIT));
  if ((ec = http_wait(io, [&](auto done) {
         tcp.async_connect(found.begin()->endpoint(), [done](error_code e) mutable { done(e, 0); });
       })))
    return std::unexpected(fmt::format("{}: {}", t.host, ec.message()));
  const std::string request = http_request(method, t, headers, body);
  std::expected<std::vector<std::uint8_t>, std::string> got;
  if (t.tls) {
    auto ctx = tls_context(options.authority);
    if (!ctx) return std::unexpected(ctx.error());
    asio::ssl::stream<beast::tcp_stream> stream(std::move(tcp), *ctx);
    if (auto named = name_host(stream.native_handle(), t.host); !named) return std::unexpected(named.error());
    stream.next_layer().expires_after(seconds(options.read_timeout));
    if ((ec = http_wait(io, [&](auto done) {
           stream.async_handshake(asio::ssl::stream_base::client, [done](error_code e) mutable { done(e, 0); });
         })))
      return std::unexpected(fmt::format("{}: {}", t.host, ec.message()));
    got = http_exchange(io, stream, stream.next_layer(), request, options);
  } else {
    got = http_exchange(io, tcp, tcp, request, options);
  }
  if (!got) return std::unexpected(got.error());
  return parse_answer(*got);
}

}  // namespace ombric_bridge::native
