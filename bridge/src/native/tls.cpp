/*
 * Prepares the client side of a TLS connection in two steps. tls_context builds a context that
 * demands a verified peer, and name_host ties a single session to the host it must prove to be.
 * name_host has to run before the handshake, because it sets what the handshake sends and checks.
 */
#include "tls.hpp"

#include <boost/asio/ip/address.hpp>
#include <openssl/err.h>
#include <openssl/x509v3.h>

namespace ombric_bridge::native {

namespace {

// Reports the oldest queued OpenSSL error and drops the rest, so a later failure isn't explained
// by a stale entry.
std::string tls_error_text(const char* fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

}  // namespace

std::expected<boost::asio::ssl::context, std::string> tls_context(const std::string& authority) {
  namespace ssl = boost::asio::ssl;
  boost::system::error_code ec;
  ssl::context ctx(ssl::context::tls_client);
  SSL_CTX_set_min_proto_version(ctx.native_handle(), TLS1_2_VERSION);
  ctx.set_verify_mode(ssl::verify_peer, ec);
  if (!ec) {
    if (authority.empty())
      ctx.set_default_verify_paths(ec);
    else
      ctx.load_verify_file(authority, ec);
  }
  if (ec) return std::unexpected(ec.message());
  return ctx;
}

std::expected<void, std::string> name_host(SSL* session, const std::string& host) {
  boost::system::error_code ec;
  const auto literal = boost::asio::ip::make_address(host, ec);
  X509_VERIFY_PARAM* param = SSL_get0_param(session);
  X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
  if (!ec) {
    // An address is compared with the certificate's IP entries, not its DNS names.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, literal.to_string().c_str()) != 1)
      return std::unexpected(tls_error_text("the address can't be checked"));
    return {};
  }
  if (SSL_set_tlsext_host_name(session, host.c_str()) != 1)
    return std::unexpected(tls_error_text("the server name can't be sent"));
  if (SSL_set1_host(session, host.c_str()) != 1)
    return std::unexpected(tls_error_text("the host name can't be checked"));
  return {};
}

}  // namespace ombric_bridge::native
