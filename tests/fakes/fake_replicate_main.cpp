// The fake speech and language-model service as a process, for test tiers that drive the whole
// application: prints the service's address on the first line of standard output and the address
// of its control routes (see fake_replicate_control.hpp) on the second, then serves until
// standard input closes. Usage: tavik-fake-replicate [TOKEN]
#include <cstdio>
#include <iostream>
#include <string>

#include "tests/fakes/fake_replicate.hpp"
#include "tests/fakes/fake_replicate_control.hpp"

int main(int argc, char** argv) {
    fakes::FakeReplicate fake(argc > 1 ? argv[1] : fakes::FakeReplicate::kToken);
    fakes::FakeReplicateControl control(fake);
    std::cout << fake.base_url() << '\n' << control.base_url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
