#pragma once
// Whether an installer is the one the maker released: the release feed publishes, per installer,
// the base64 Ed25519 signature of its SHA-256 digest made with the maker's release key; the
// public half of that key is a build setting.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace online {
using Sha256Digest = std::array<unsigned char, 32>;

// SHA-256 of bytes fed in pieces, so a download is hashed while it streams.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(std::string_view bytes);
    Sha256Digest finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The digest of a whole file, read in blocks; the system's error when it cannot be read.
Result<Sha256Digest> sha256_of_file(const std::string& path);

// Whether this build can check installers at all: the reason when it has no usable release key.
Status check_release_key();

// Checks `signature_base64` over `digest` with the release key. The reason when it does not hold
// (no release key configured, a malformed signature, or one the key did not make).
Status check_installer_signature(const Sha256Digest& digest, std::string_view signature_base64);

// "Installer verification failed: {reason}"
std::string verification_failed(std::string_view reason);
}  // namespace online
