// The fake cloud service as a process, for test tiers that drive the whole application: prints its
// address on the first line of standard output, then serves until standard input closes.
// Usage: tavik-fake-merrow [ACCEPTED_KEY]
#include <iostream>
#include <string>

#include "tests/fakes/fake_merrow.hpp"

int main(int argc, char** argv) {
    fakes::FakeMerrow fake;
    if (argc > 1) fake.accept_key(argv[1]);
    std::cout << fake.base_url() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
