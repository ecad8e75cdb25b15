#pragma once
// The control routes of the fake speech service's process form, on a loopback port of their own,
// so that tests in another process (Vitest, end-to-end scripts) can script and read the fake. All
// bodies are JSON:
//   GET  /__fake/requests      [{method, path, headers: {name: value}, body}] (an upload's parts
//                              are not in its body: see uploads)
//   GET  /__fake/uploads       [{name, size}]
//   POST /__fake/predictions   [{status, output?, error?}, …]: the speech-prediction progression
//   POST /__fake/model-runs    the same for language-model runs
//   POST /__fake/echo          {prefix}: language-model runs answer prefix + input.prompt;
//                              {prefix: null} switches it off
//   POST /__fake/inject        {endpoint: "upload" | "create" | "create-for-model" | "read",
//                              status, body, headers?: {name: value}}: the next reply there
//   POST /__fake/cost          {on}: cost reporting on or off
// A malformed control body is answered 400 with {error}.
#include <memory>

#include "tests/fakes/fake_replicate.hpp"
#include "tests/fakes/loopback_server.hpp"

namespace fakes {
class FakeReplicateControl {
public:
    explicit FakeReplicateControl(FakeReplicate& fake);
    std::string base_url() const { return server_.base_url(); }

private:
    LoopbackServer server_;
};
}  // namespace fakes
