// The fake speech and language-model service as a process, for test tiers that drive the whole
// application: prints its address on the first line of standard output, then serves until
// standard input closes. Usage: tavik-fake-replicate [TOKEN]
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/fakes/fake_replicate.hpp"

int main(int argc, char** argv) {
    fakes::FakeReplicate fake(argc > 1 ? argv[1] : fakes::FakeReplicate::kToken);
    std::cout << fake.base_url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
