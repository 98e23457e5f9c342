/*
 * Computes SHA-256 digests through OpenSSL's EVP interface and returns them as hexadecimal text.
 * Both entry points feed one small wrapper that remembers a failed step, so errors need checking
 * once, when the digest is finished.
 */
#include "platform/file_digest.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <memory>

namespace pallax::platform {

namespace {

struct DigestContextFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

std::string Hex(const unsigned char* bytes, unsigned size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (unsigned k = 0; k < size; ++k) {
    // The high half comes first: 0xa7 gives "a7".
    out.push_back(kDigits[bytes[k] >> 4]);
    out.push_back(kDigits[bytes[k] & 0x0f]);
  }
  return out;
}

class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) { ok_ = ctx_ && EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) == 1; }
  void Add(const void* data, std::size_t size) { ok_ = ok_ && EVP_DigestUpdate(ctx_.get(), data, size) == 1; }
  Result<std::string> Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (!ok_ || EVP_DigestFinal_ex(ctx_.get(), digest, &size) != 1) return MakeError("SHA-256 failed");
    return Hex(digest, size);
  }

 private:
  DigestContext ctx_;
  bool ok_ = false;
};

}  // namespace

Result<std::string> FileSha256(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return MakeError("cannot open " + file.string());
  Sha256 sha;
  std::array<char, 64 * 1024> buffer;
  while (in) {
    in.read(buffer.data(), buffer.size());
    // A short last block sets eof and fail together, yet gcount still tells how many bytes
    // arrived.
    if (in.gcount() > 0) sha.Add(buffer.data(), static_cast<std::size_t>(in.gcount()));
  }
  // The loop ends at the end of the file and on errors alike, so the two are told apart here.
  if (in.bad() || !in.eof()) return MakeError("cannot read " + file.string());
  return sha.Finish();
}

std::string Sha256Hex(std::string_view bytes) {
  Sha256 sha;
  sha.Add(bytes.data(), bytes.size());
  auto hex = sha.Finish();
  // A failure gives empty text, which no real digest can equal.
  return hex.ok() ? hex.value() : std::string();
}

}  // namespace pallax::platform
