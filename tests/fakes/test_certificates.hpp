#pragma once
// A throw-away certificate authority and a server certificate for 127.0.0.1 signed by it (openssl
// on the command line), in a private temporary folder removed with the object. Trust ca_file()
// through TAVIK_TEST_CA_FILE.
#include <string>

#include "tests/fakes/loopback_server.hpp"

namespace fakes {
class TestCertificates {
public:
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    const std::string& dir() const { return dir_; }
    std::string ca_file() const { return dir_ + "/ca.pem"; }
    TlsFiles server_files() const { return {dir_ + "/server.pem", dir_ + "/server.key"}; }

private:
    std::string dir_;
};
}  // namespace fakes
