/*
 * Runs one openssl script in a fresh temporary folder to make a certificate authority and a server
 * certificate signed by it; the destructor deletes the folder.
 */
#include "tests/fakes/test_certificates.hpp"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fakes {
TestCertificates::TestCertificates() {
    // mkdtemp() replaces the X's in place, so the pattern must be writable and holds the real path
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "tavik-test-tls-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("test certificates: no temporary folder");
    dir_ = pattern;
    // The steps are chained with &&, so the first failure gives the whole script a nonzero status.
    const std::string script =
        "cd '" + dir_ + "' && printf 'subjectAltName=IP:127.0.0.1\\n' > san.cnf && "
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key -out ca.pem "
        "-days 2 -subj /CN=tavik-test-ca && "
        "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key -out server.csr "
        "-subj /CN=127.0.0.1 && "
        "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 "
        "-extfile san.cnf";
    if (std::system(("(" + script + ") >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("test certificates: openssl could not make them");
}

TestCertificates::~TestCertificates() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(dir_, ec);
}
}  // namespace fakes
