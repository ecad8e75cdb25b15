// The fake cloud service as a process, for test tiers that drive the whole application: prints its
// address on the first line of standard output, then one line "request: METHOD PATH" for every
// request it receives, and serves until standard input closes.
// Usage: tavik-fake-merrow [ACCEPTED_KEY]
#include <atomic>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <string>
#include <thread>

#include "tests/fakes/fake_merrow.hpp"

namespace {
// Prints the requests recorded since the last call.
void print_new_requests(const fakes::FakeMerrow& fake, std::size_t& printed) {
    const auto requests = fake.requests();
    for (; printed < requests.size(); ++printed)
        std::cout << "request: " << requests[printed].method << ' ' << requests[printed].path << std::endl;
}
}  // namespace

int main(int argc, char** argv) {
    fakes::FakeMerrow fake;
    if (argc > 1) fake.accept_key(argv[1]);
    std::cout << fake.base_url() << std::endl;
    std::atomic<bool> serving{true};
    std::thread reporter([&] {
        std::size_t printed = 0;
        while (serving) {
            print_new_requests(fake, printed);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        print_new_requests(fake, printed);
    });
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    serving = false;
    reporter.join();
    return 0;
}
