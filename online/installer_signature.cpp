/*
 * Hashes installers with SHA-256 and checks an Ed25519 signature over the 32-byte digest with the
 * configured release key. The digest comes from Sha256, fed piece by piece and finished once, or
 * from sha256_of_file, which drives the same class over a file. check_installer_signature loads
 * the key anew on each call, decodes the signature and lets OpenSSL decide; a failed check comes
 * back as a reason.
 */
#include "online/installer_signature.hpp"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "platform/os_error.hpp"
#include "platform/test_hooks.hpp"
#include "platform/text.hpp"

// The release key's public half: base64 of its DER SubjectPublicKeyInfo (the body of the PEM that
// `openssl pkey -pubout` prints). Empty: no installer can be verified, so none is installed.
#ifndef TAVIK_RELEASE_PUBLIC_KEY
#define TAVIK_RELEASE_PUBLIC_KEY ""
#endif

namespace online {
namespace {
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Strict base64 (no blanks inside, padding only at the end); none when the text is not that.
std::optional<std::vector<unsigned char>> decode_base64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // Four characters give three bytes, and EVP_DecodeBlock counts padding as zero bytes: 88
    // characters ending in "==" give 66, and dropping two leaves the 64 of an Ed25519 signature.
    size_t padding = 0;
    while (padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

// A build with test hooks may take the key from the environment, so a test can sign with its own.
std::string release_key_text() {
    if (auto key = platform::test_hook(platform::TestHook::ReleasePublicKey)) return *key;
    return TAVIK_RELEASE_PUBLIC_KEY;
}

Result<std::unique_ptr<EVP_PKEY, PkeyFree>> release_key() {
    const std::string text(platform::trim_white_space(release_key_text()));
    if (text.empty()) return fail("no release key is configured in this build");
    auto der = decode_base64(text);
    const unsigned char* p = der ? der->data() : nullptr;
    // d2i_PUBKEY moves the pointer it is given past what it read, so it gets p while `der` keeps
    // owning the bytes. Text that is not base64 gives a null key and ends in the same failure as a
    // key of another type.
    std::unique_ptr<EVP_PKEY, PkeyFree> key(der ? d2i_PUBKEY(nullptr, &p, static_cast<long>(der->size())) : nullptr);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return fail("the configured release key is not an Ed25519 public key");
    return key;
}
}  // namespace

struct Sha256::Impl {
    MdCtx ctx{EVP_MD_CTX_new()};
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx.get(), EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
}
Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(impl_->ctx.get(), bytes.data(), bytes.size()); }

// Closes the context: call it once, after the last update.
Sha256Digest Sha256::finish() {
    Sha256Digest digest{};
    unsigned int size = 0;
    EVP_DigestFinal_ex(impl_->ctx.get(), digest.data(), &size);
    return digest;
}

Result<Sha256Digest> sha256_of_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(platform::os_error_text(errno));
    Sha256 hash;
    std::vector<char> block(1 << 16);
    // The last, short block makes read() fail but still leaves its count, so gcount() keeps it:
    // 100000 bytes arrive as 65536 and 34464, and the next count of 0 ends the loop.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        hash.update(std::string_view(block.data(), static_cast<size_t>(in.gcount())));
    // The loop ends the same way at the end of the file and on a read error; without this test a
    // partial hash would pass as the file's digest.
    if (in.bad()) return fail(platform::os_error_text(EIO));
    return hash.finish();
}

Status check_release_key() {
    if (auto key = release_key(); !key) return fail(key.error());
    return {};
}

Status check_installer_signature(const Sha256Digest& digest, std::string_view signature_base64) {
    auto key = TRY(release_key());
    auto signature = decode_base64(platform::trim_white_space(signature_base64));
    if (!signature) return fail("the published signature is not base64");
    MdCtx ctx(EVP_MD_CTX_new());
    // No digest type is named because Ed25519 hashes internally; the SHA-256 digest is simply the
    // message that was signed.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return fail("the signature could not be checked");
    // OpenSSL answers 1 only for a match; 0 and negative values are both refusals.
    if (EVP_DigestVerify(ctx.get(), signature->data(), signature->size(), digest.data(), digest.size()) != 1)
        return fail("the installer does not match the signature the release feed publishes");
    return {};
}

std::string verification_failed(std::string_view reason) {
    return "Installer verification failed: " + std::string(reason);
}
}  // namespace online
