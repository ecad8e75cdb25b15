#pragma once
// One secret text per entry in the desktop's secret service (libsecret). An entry is named by its
// schema and attributes; what they mean is the caller's business. Error texts never carry the
// secret itself.
//
// Every call runs on the keyring's own lane (platform/serial_lane.hpp), one after another and
// never on the caller's thread, and the caller waits for each answer of the service a few seconds
// at most (answer_limit), counted from the call's start and from each answer since: a service that
// answers slowly is waited for as long as it keeps answering, one that is stopped or hung fails
// with "the keyring did not answer" instead of holding the caller for the bus's 25 s per message.
// A call queued behind another is not failed for its wait. A locked keyring is unlocked through
// the service's own prompt, where the desktop has one; the wait for the person at that prompt is
// bounded separately (prompt_limit). A keyring that stays locked fails with "the desktop's keyring
// is locked", never as "no entry" or as a removal that happened; so does a service that answers
// with the wrong types. The service's own error texts are cut to 300 characters.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::secrets {
struct EntryKey {
    std::string schema;                                            // e.g. "org.example.Credential"
    std::vector<std::pair<std::string, std::string>> attributes;  // name, value
};

struct Error {
    enum class Kind {
        Unreachable,  // no secret service on the bus, or it refused the request
        Locked,       // the keyring is locked and was not unlocked
        NoAnswer,     // the service took longer than the bound to answer
        Faulty,       // the service answered, but not as the protocol has it
    } kind;
    std::string text;
};
template <class T>
using Outcome = std::expected<T, Error>;

inline constexpr const char* kLockedText = "the desktop's keyring is locked";
inline constexpr const char* kNoAnswerText = "the keyring did not answer";

// Stores the secret as the entry (replacing an earlier one) in the default collection.
Outcome<void> store(const EntryKey& key, std::string_view label, std::string_view secret);
// The entry's secret, or nullopt when there is no such entry.
Outcome<std::optional<std::string>> read(const EntryKey& key);
// Removes the entry; an entry that does not exist is no failure.
Outcome<void> remove(const EntryKey& key);
// Whether a store would be taken now: the service answers and its default collection is unlocked
// (unlocking it through the prompt if need be).
Outcome<void> check_writable();

// How long a call waits for each answer of the service (3 s) and for the person at an unlock
// prompt (120 s); tests change them.
std::chrono::milliseconds answer_limit();
void set_answer_limit(std::chrono::milliseconds limit);
void set_prompt_limit(std::chrono::milliseconds limit);
}  // namespace platform::secrets
