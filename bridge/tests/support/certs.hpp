// Certificates the tests make at run time with OpenSSL, in a temporary folder of their own: a test authority,
// an authority nobody trusts, a certificate for another name and a self-signed one.
#pragma once

#include <filesystem>
#include <string>

namespace test_relay {

// PEM files of a certificate and its private key.
struct Identity {
  std::string cert;
  std::string key;
};

struct Pki {
  std::filesystem::path dir;
  std::string authority;            // the authority the tests trust
  std::string untrusted_authority;  // an authority nobody passes as trusted
  Identity localhost;               // "localhost" and 127.0.0.1, signed by the authority
  Identity by_untrusted;            // "localhost", signed by the untrusted authority
  Identity other_name;              // "elsewhere.test", signed by the authority
  Identity self_signed;             // "localhost", signed by itself; its certificate file is its own trust file

  // Made once per test program; the folder goes when the program ends.
  static const Pki& shared();
};

}  // namespace test_relay
