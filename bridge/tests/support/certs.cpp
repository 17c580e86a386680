/*
 * Builds keys and certificates on the first call to Pki::shared() and writes them as PEM files
 * into a new temporary folder, whose paths callers read from the returned Pki. The two authorities
 * are made before the leaves, because signing a leaf needs its issuer's certificate and key. A
 * failed check throws std::runtime_error with a short reason. The OpenSSL objects live only while
 * the files are being made; the files stay until static destruction removes the folder.
 */
#include "certs.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace test_relay {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

void certs_check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

KeyPtr certs_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  certs_check(key != nullptr, "no key");
  return KeyPtr(key, EVP_PKEY_free);
}

// The certificate must already hold its public key when the subject key identifier is added, since
// "hash" is computed from that key. X509_add_ext stores a copy, so the extension made here still
// has to be freed.
void certs_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  certs_check(ext != nullptr, "bad extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A certificate for `name` holding `key`, signed by the issuer (itself when none); an authority when `ca`.
CertPtr certs_make(const std::string& name, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuer_key, bool ca,
                   const char* alt, long serial) {
  CertPtr cert(X509_new(), X509_free);
  // X.509 counts versions from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago, which tolerates a small clock difference, until 604800 seconds (seven
  // days) from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name.c_str()), -1,
                             -1, 0);
  X509* signer = issuer ? issuer : cert.get();
  // The subject must be filled in by now, because a self-signed certificate takes its own name as
  // issuer.
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  certs_ext(cert.get(), signer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
  certs_ext(cert.get(), signer, NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature");
  certs_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (!ca) certs_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  if (alt) certs_ext(cert.get(), signer, NID_subject_alt_name, alt);
  // Signing comes last because the signature covers everything set above. X509_sign returns the
  // signature's length, hence the test for more than zero.
  certs_check(X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) > 0, "not signed");
  return cert;
}

// Writes the certificate when there is one, otherwise the private key, unencrypted.
void certs_write(const std::string& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  certs_check(f != nullptr, "can't write");
  bool ok = cert ? PEM_write_X509(f, cert) == 1
                 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  // Closed before the check, so that a throw doesn't leave the file open.
  std::fclose(f);
  certs_check(ok, "not written");
}

struct PkiFolder {
  Pki pki;
  ~PkiFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(pki.dir, ignored);
  }
};

void make_pki(Pki& p) {
  std::string pattern = (std::filesystem::temp_directory_path() / "ombric-pki-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs a writable buffer with a terminating zero.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  certs_check(mkdtemp(buf.data()) != nullptr, "no folder");
  p.dir = buf.data();
  auto file = [&](const char* name) { return (p.dir / name).string(); };

  KeyPtr ca_key = certs_key(), bad_ca_key = certs_key();
  CertPtr ca = certs_make("OMBRIC test authority", ca_key.get(), nullptr, nullptr, true, nullptr, 1);
  CertPtr bad_ca = certs_make("Untrusted authority", bad_ca_key.get(), nullptr, nullptr, true, nullptr, 2);
  p.authority = file("authority.pem");
  p.untrusted_authority = file("untrusted.pem");
  certs_write(p.authority, ca.get(), nullptr);
  certs_write(p.untrusted_authority, bad_ca.get(), nullptr);

  // Borrows everything: `out` points into the Pki being filled, and the issuer pointers stay owned
  // by the authorities above. A null issuer makes the leaf sign itself.
  struct Leaf {
    Identity* out;
    const char* stem;
    const char* cn;
    const char* alt;
    X509* issuer;
    EVP_PKEY* issuer_key;
  };
  const Leaf leaves[] = {
      {&p.localhost, "localhost", "localhost", "DNS:localhost,IP:127.0.0.1", ca.get(), ca_key.get()},
      {&p.by_untrusted, "untrusted-leaf", "localhost", "DNS:localhost,IP:127.0.0.1", bad_ca.get(), bad_ca_key.get()},
      {&p.other_name, "other-name", "elsewhere.test", "DNS:elsewhere.test", ca.get(), ca_key.get()},
      {&p.self_signed, "self-signed", "localhost", "DNS:localhost,IP:127.0.0.1", nullptr, nullptr},
  };
  // The leaves get serials 10 to 13, apart from the authorities' 1 and 2.
  long serial = 10;
  for (const Leaf& leaf : leaves) {
    KeyPtr key = certs_key();
    CertPtr cert = certs_make(leaf.cn, key.get(), leaf.issuer, leaf.issuer_key, false, leaf.alt, serial++);
    leaf.out->cert = file((std::string(leaf.stem) + ".pem").c_str());
    leaf.out->key = file((std::string(leaf.stem) + ".key").c_str());
    certs_write(leaf.out->cert, cert.get(), nullptr);
    certs_write(leaf.out->key, nullptr, key.get());
  }
}

}  // namespace

const Pki& Pki::shared() {
  static PkiFolder folder;
  // The static's initialiser runs make_pki once, even when several threads call at the same time;
  // the others wait for it.
  static const bool made = (make_pki(folder.pki), true);
  (void)made;
  return folder.pki;
}

}  // namespace test_relay
