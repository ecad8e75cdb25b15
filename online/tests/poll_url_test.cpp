// The poll-address rewrite against its cases, and against the same steps taken with Node's URL
// class, the reference implementation of the URL Standard at hand.
#include <gtest/gtest.h>

#include <fstream>

#include "online/merrow_pairing.hpp"
#include "platform/json.hpp"
#include "tests/support/harness.hpp"

namespace {
using platform::json;

// The first three fields are the whole input of both sides: the script receives them as an array
// and takes them apart by position, the function receives them as arguments in the same order. A
// new field that affects the result has to be added in both places. `proves` is only printed with
// a failed check.
struct Case {
    const char* base;
    const char* poll;
    const char* code;
    const char* expected;  // nullptr: only the agreement with the reference is checked
    const char* proves;
};

const char* const kNodeNormalize = R"JS(
const fs = require('fs');
const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const defaults = { 'http:': '80', 'ws:': '80', 'https:': '443', 'wss:': '443', 'ftp:': '21' };
const parse = (text, base) => { try { return new URL(text, base); } catch { return null; } };
function normalize([baseText, pollText, code]) {
  const fallback = `${baseText}/api/auth/desktop/poll?code=${code}`;
  const base = parse(baseText);
  if (!base) return fallback;
  const poll = parse(pollText);
  if (!poll) {
    if (!pollText.startsWith('/')) return fallback;
    const resolved = parse(pollText, base);
    return resolved ? resolved.href : fallback;
  }
  const host = poll.hostname.toLowerCase().replace(/^\[(.*)\]$/, '$1');
  if (!['', 'localhost', '127.0.0.1', '0.0.0.0', '::1'].includes(host)) return poll.href;
  poll.protocol = base.protocol;
  if (base.hostname === '') return fallback;
  poll.hostname = base.hostname;
  poll.port = base.port || defaults[base.protocol] || '';
  return poll.href;
}
process.stdout.write(JSON.stringify(cases.map(normalize)));
)JS";

// A row's position matters only while the test runs, when it pairs the row with its answer from
// the script, so rows may be added anywhere. The host list is compared with the parsed hostname,
// not with the text given: [0:0::1] is parsed to [::1], loses its brackets and matches "::1". Rows
// with a nullptr still have to agree with the reference.
const Case kCases[] = {
    {"https://app.example", "http://LocalHost:3000/api/auth/desktop/poll?code=AB", "AB",
     "https://app.example/api/auth/desktop/poll?code=AB", "loopback in any case: scheme, host, default port of the base"},
    {"https://app.example", "http://127.0.0.1:3000/api/auth/desktop/poll?code=AB", "AB",
     "https://app.example/api/auth/desktop/poll?code=AB", "127.0.0.1"},
    {"https://app.example", "http://0.0.0.0:3000/api/auth/desktop/poll?code=AB", "AB",
     "https://app.example/api/auth/desktop/poll?code=AB", "0.0.0.0"},
    {"https://app.example", "http://[::1]:3000/api/auth/desktop/poll?code=AB", "AB",
     "https://app.example/api/auth/desktop/poll?code=AB", "[::1]"},
    {"https://app.example", "http://[0:0::1]:3000/p?code=AB", "AB", "https://app.example/p?code=AB",
     "IPv6 loopback written long"},
    {"https://app.example", "http://0x7f.1:3000/p", "AB", nullptr, "0x7f.1 is 127.0.0.1 but not named in the list"},
    {"https://app.example:8443", "http://localhost:3000/api/auth/desktop/poll?code=AB", "AB",
     "https://app.example:8443/api/auth/desktop/poll?code=AB", "the base's explicit port"},
    {"http://127.0.0.1:9", "http://localhost:3000/api/auth/desktop/poll?code=AB#top", "AB",
     "http://127.0.0.1:9/api/auth/desktop/poll?code=AB#top", "a loopback base; the fragment stays"},
    {"https://app.example", "HTTP://Poll.Example.COM:80", "AB", "http://poll.example.com/",
     "another host: serialised only"},
    {"https://app.example", "https://Bücher.example/x?code=AB", "AB", "https://xn--bcher-kva.example/x?code=AB",
     "another host through IDNA"},
    {"https://Bücher.example", "http://localhost:3000/x", "AB", "https://xn--bcher-kva.example/x",
     "a base host through IDNA"},
    {"https://app.example:8443/base/path?q#f", "/api/auth/desktop/poll?code=AB", "AB",
     "https://app.example:8443/api/auth/desktop/poll?code=AB", "a path reference drops the base's own path"},
    {"https://app.example/base", "//Other.example:99/p", "AB", "https://other.example:99/p",
     "a scheme-relative reference names its own host"},
    {"https://app.example", "//localhost/p", "AB", "https://localhost/p", "a resolved address is not tested for loopback"},
    {"https://app.example", "api/auth/desktop/poll?code=AB", "AB", "https://app.example/api/auth/desktop/poll?code=AB",
     "no leading slash: the fallback"},
    {"https://app.example", "", "AB", "https://app.example/api/auth/desktop/poll?code=AB", "empty: the fallback"},
    {"not a url", "http://localhost:3000/p", "AB", "not a url/api/auth/desktop/poll?code=AB", "an unparsable base"},
    {"foo:/x", "http://localhost:3000/p", "A&B #C", "foo:/x/api/auth/desktop/poll?code=A&B #C",
     "a base without a host; the code goes in unencoded"},
    {"https://app.example", "ws://localhost:3000/x", "AB", "https://app.example/x", "special to special is allowed"},
    {"foo://h", "http://localhost:3000/x", "AB", "http://h/x", "special to non-special refused; port removed"},
    {"https://app.example", "foo://localhost:3000/x", "AB", "foo://app.example:443/x",
     "non-special to special refused; the port is still set"},
    {"https://app.example", "mailto:someone", "AB", "mailto:someone", "host-less with an opaque path: nothing changes"},
    {"https://app.example", "file:///poll", "AB", nullptr, "host-less file address"},
    {"https://app.example", "foo:/poll?code=AB", "AB", nullptr, "host-less hierarchical address"},
    {"https://app.example", "http://localhost:3000/a/../b/%7e?x y", "AB", nullptr, "dot segments and encoding"},
};

// One node process answers all the rows together, so the test needs a `node` command it can run,
// and it stops before comparing if that gives no output.
TEST(NormalizeMerrowPollUrl, CasesAndTheReferenceAgree) {
    json inputs = json::array();
    // Three strings in braces become a JSON array, which is what the script's destructuring
    // parameter expects.
    for (const auto& c : kCases) inputs.push_back({c.base, c.poll, c.code});
    testing_support::TempDir dir;
    const std::string script = dir.path() + "/normalize.js", cases = dir.path() + "/cases.json";
    // Each unnamed stream is closed at the end of its statement, so both files are fully written
    // before node starts. A named stream would keep its buffered text until the end of the scope.
    std::ofstream(script) << kNodeNormalize;
    std::ofstream(cases) << inputs.dump();
    auto out = testing_support::command_output("node '" + script + "' '" + cases + "'");
    ASSERT_TRUE(out) << "node could not run the reference";
    json reference = json::parse(*out);
    // This has to be an ASSERT: the loop below indexes `reference` by the row number, and a
    // shorter answer would be read past its end.
    ASSERT_EQ(reference.size(), std::size(kCases));

    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        const std::string ours = online::normalize_merrow_poll_url(c.base, c.poll, c.code);
        // Each row is compared with the reference first. The literal text is a second, independent
        // check, which catches a mistake that the function and the script have in common.
        EXPECT_EQ(ours, reference[i].get<std::string>()) << c.proves << " (" << c.base << " + " << c.poll << ")";
        if (c.expected) {
            EXPECT_EQ(ours, c.expected) << c.proves;
        }
    }
}
}  // namespace
