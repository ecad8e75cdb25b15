#include "package/document_sync.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <functional>
#include <mutex>
#include <set>
#include <nlohmann/json.hpp>

#include "package/document_identity.hpp"
#include "package/document_location.hpp"
#include "package/keep_both.hpp"
#include "package/package_build.hpp"
#include "package/package_playback.hpp"
#include "package/playback_binding.hpp"
#include "package/package_writer.hpp"
#include "package/payload_builder.hpp"
#include "package/paths.hpp"
#include "package/zip_read.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/log_tags.hpp"
#include "platform/os_error.hpp"
#include "platform/partial_file.hpp"
#include "platform/runtime.hpp"
#include "platform/uuid.hpp"
#include "store/audio_chunks.hpp"

namespace tavik_document {
namespace fs = std::filesystem;

namespace {
// Background syncs requested and not yet finished. One counts from the request on, before its
// task has taken the transcript's lock, so a wait that begins right after the request sees it.
// Until it holds that lock it is waiting: a sync loads the row only once it holds the lock, so a
// request meanwhile is served by the waiting one and adds none.
struct BackgroundSyncs {
    std::mutex mu;
    std::condition_variable idle;
    int running = 0;
    std::set<std::string> waiting;

    // False when a sync of the transcript is waiting already.
    bool begin(const std::string& id) {
        std::lock_guard lk(mu);
        if (!waiting.insert(id).second) return false;
        ++running;
        return true;
    }
    void locked(const std::string& id) {
        std::lock_guard lk(mu);
        waiting.erase(id);
    }
    void end() {
        std::lock_guard lk(mu);
        if (--running == 0) idle.notify_all();
    }
};
BackgroundSyncs& background_syncs() {
    static BackgroundSyncs syncs;
    return syncs;
}

// The row's own source, then its playback file; only with neither does local audio decide.
std::optional<std::string> source_audio_path(const store::Transcript& row) {
    if (row.source_file_path) return row.source_file_path;
    if (row.file_url) return row.file_url;
    return sidecar_audio_path(row);
}

// Older versions kept the transcript as JSON under the document's own name. The package must not
// replace that file unseen: it moves to "{path}.bak" first, or, when an earlier backup holds that
// name, to the first free "{path}.{n}.bak"; never over an existing file.
constexpr int kBackupNames = 1000;

std::string backup_name(const std::string& path, int n) { return n == 0 ? path + ".bak" : fmt::format("{}.{}.bak", path, n); }

Status move_older_document_aside(const std::string& path) {
    if (!platform::exists_following_links(path)) return {};
    if (TRY(tavik_package::path_looks_like_zip(path))) return {};
    for (int n = 0; n < kBackupNames; ++n) {
        const std::string backup = backup_name(path, n);
        const int err = platform::rename_no_replace(path, backup);
        if (err == 0) return {};
        if (err != EEXIST) return fail("Failed to move the older .tavik file aside: " + platform::os_error_text(err));
    }
    return fail(fmt::format("Failed to move the older .tavik file aside: {} to {} already exist", backup_name(path, 0),
                            backup_name(path, kBackupNames - 1)));
}

Status create_parent_folder(const std::string& path) {
    const std::string parent = tavik_package::path_parent(path);
    if (parent.empty()) return {};
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return fail("Failed to create directory: " + platform::os_error_text(ec));
    return {};
}

struct SyncInputs {
    store::Transcript row;
    std::vector<store::AudioChunkRow> chunks;
    std::string path;
    std::optional<std::string> existing;  // the transcript's own package at the path
    std::string source_audio;
    DocumentBinding binding;
    DocumentOwnership owner = DocumentOwnership::Absent;
};

constexpr const char* kPathTakenText = "Another package was written at the .tavik document's path meanwhile";

// Builds, writes and binds one package. With `carry_audio`, the previous package's audio may be
// carried over, and a failure to read it back into the cache is the sync's failure, so that the
// caller can make the audio again.
Result<std::string> write_and_bind(store::Db& db, SyncInputs in, bool carry_audio) {
    const std::string fingerprint = compute_audio_fingerprint(in.row, in.chunks);
    const auto payload = TRY(build_transcript_payload(in.row, in.chunks, in.source_audio));
    const PackageBuildResult built =
        TRY(build_package_files(in.row, payload, in.existing, db, in.source_audio, fingerprint, in.binding, carry_audio));
    TRY_STATUS(create_parent_folder(in.path));

    auto written = TRY(write_package_beside_target(in.path, in.existing, built.files, built.reused_audio));
    // Another transcript may have written the path since it was found free or this one's: decided
    // again now, while the writer's lock keeps other writes of the path out.
    const auto recorded = TRY(load_document_binding(db, in.row.id));
    if (TRY(document_ownership(in.row, recorded, in.path)) != in.owner) return fail(kPathTakenText);
    const DocumentIdentity identity = TRY(read_document_identity(written->temporary_path()));
    // The package's lock, which the window's playback request only tries, is held just for the
    // rename and the extraction into the cache folder that the transcripts bound to it share.
    auto package_guard = tavik_package_audio::package_locks().lock(in.path);
    TRY_STATUS(written->replace_target());
    // The document is this transcript's from the rename on, whether or not its audio can be
    // extracted now; only the package this sync wrote is bound: one put at the path since is
    // another's, and its next sync keeps both.
    in.binding.path = in.path;
    in.binding.bound = identity;
    in.binding.fingerprint = fingerprint;
    TRY_STATUS(save_document_binding(db, in.row.id, in.binding));
    auto bound = tavik_package_audio::bind_transcript_playback_to_tavik_package_locked(db, in.row.id, in.path, identity);
    if (!bound && (bound.error() == tavik_package_audio::kNotTheBoundPackageText || built.reused_audio)) return fail(bound.error());
    return in.path;
}

// Steps 2 to 15 of a sync; the caller holds the transcript's lock. The connection is closed when
// this returns, before the lock is released.
Result<std::string> sync_locked(const std::string& id) {
    auto db = TRY(store::open_db());
    SyncInputs in{TRY(load_transcript(db, id)), {}, {}, std::nullopt, {}, {}};
    auto path = TRY(document_path_for_transcript(db, in.row));
    if (!path) return fail(kNoWritablePathText);
    const auto recorded = TRY(load_document_binding(db, id));
    // The folder of a document written before is gone (a stick unmounted, a share away, the folder
    // moved): nothing is made in its place, and the user learns where to look.
    if (const std::string folder = tavik_package::path_parent(*path);
        recorded && recorded->path == *path && !folder.empty() && !platform::exists_following_links(folder))
        return fail(fmt::format("The folder of the .tavik document is gone: {} (a stick unmounted, a share disconnected, or the "
                                "folder moved). Reconnect it, or open the package where it is now.",
                                folder));

    TRY_STATUS(move_older_document_aside(*path));
    auto owner = TRY(document_ownership(in.row, recorded, *path));
    // Another package stands where the transcript's document was (a colleague's corrections saved
    // over it, a link pointed elsewhere): it is kept, and the transcript writes its own beside it.
    if (owner == DocumentOwnership::Foreign) {
        path = TRY(keep_both_documents(db, in.row, *path));
        owner = DocumentOwnership::Absent;
        in.row = TRY(load_transcript(db, id));  // its audio may have moved with its cache folder
    }
    TRY_STATUS(set_tavik_document_path(db, id, *path));
    in.chunks = TRY(store::get_audio_chunks(id));
    const auto source_audio = source_audio_path(in.row);
    if (!source_audio) return fail("No source audio path found on transcript");
    in.source_audio = *source_audio;
    in.path = *path;
    in.existing = owner == DocumentOwnership::Own ? std::optional(*path) : std::nullopt;
    in.owner = owner;
    in.binding = TRY(load_document_binding(db, id)).value_or(DocumentBinding{platform::uuid_v4(), std::nullopt, std::nullopt, std::nullopt});

    auto written = write_and_bind(db, in, true);
    // Taken by another transcript's write meanwhile: decided again from the start, keeping both.
    if (!written && written.error() == kPathTakenText) return sync_locked(id);
    if (written || !in.existing || written.error() == tavik_package_audio::kNotTheBoundPackageText) return written;
    // The package's own audio could not be carried over or read back (a damaged entry): it is made
    // again from the transcript's audio, the cache's verified copies included.
    platform::log::info(platform::log::tags::kSync,
                        fmt::format("Transcript {}: the audio of {} could not be carried over ({}); encoding it again", id,
                                    *path, written.error()));
    return write_and_bind(db, in, false);
}
}  // namespace

platform::KeyedMutex& tavik_sync_locks() {
    static platform::KeyedMutex locks;
    return locks;
}

namespace {
// The sync under the transcript's lock; `on_locked` runs as soon as it is held.
Result<std::string> sync_holding_lock(const std::string& transcript_id, const std::function<void()>& on_locked) {
    auto guard = tavik_sync_locks().lock(transcript_id);
    if (on_locked) on_locked();
    try {
        return sync_locked(transcript_id);
    } catch (const std::exception& e) {
        return fail(e.what());
    } catch (...) {
        return fail("the sync ended abnormally");
    }
}

// One background request until its sync holds the transcript's lock.
struct WaitingSync {
    explicit WaitingSync(std::string transcript) : id(std::move(transcript)) {}
    void over() {
        if (!ended.exchange(true)) background_syncs().locked(id);
    }
    std::string id;
    std::atomic<bool> ended{false};
};
}  // namespace

Result<std::string> sync_tavik_document_for_transcript(const std::string& transcript_id) {
    return sync_holding_lock(transcript_id, {});
}

Result<std::string> write_transcript_package_copy(const std::string& transcript_id, const std::string& destination) {
    auto guard = tavik_sync_locks().lock(transcript_id);
    auto db = TRY(store::open_db());
    const store::Transcript row = TRY(load_transcript(db, transcript_id));
    const auto chunks = TRY(store::get_audio_chunks(transcript_id));
    const auto source_audio = source_audio_path(row);
    if (!source_audio) return fail("No source audio path found on transcript");
    const auto recorded = TRY(load_document_binding(db, transcript_id));
    const auto path = TRY(document_path_for_transcript(db, row));
    std::optional<std::string> own;
    if (path && TRY(document_ownership(row, recorded, *path)) == DocumentOwnership::Own) own = *path;
    const DocumentBinding binding = TRY(document_binding_or_new(db, transcript_id));
    const auto payload = TRY(build_transcript_payload(row, chunks, *source_audio));
    const PackageBuildResult built =
        TRY(build_package_files(row, payload, own, db, *source_audio, compute_audio_fingerprint(row, chunks), binding));
    TRY_STATUS(write_tavik_package_atomic(destination, own, built.files, built.reused_audio));
    return destination;
}

bool wait_for_tavik_syncs_to_settle(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    auto& syncs = background_syncs();
    {
        std::unique_lock lk(syncs.mu);
        if (!syncs.idle.wait_until(lk, deadline, [&] { return syncs.running == 0; })) return false;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return tavik_sync_locks().wait_until_unused(std::max(left, std::chrono::milliseconds(0)));
}

void spawn_background_tavik_sync(platform::App& app, const std::string& transcript_id) {
    if (!background_syncs().begin(transcript_id)) return;
    auto waiting = std::make_shared<WaitingSync>(transcript_id);
    app.runtime().spawn([&app, id = transcript_id, waiting] {
        struct Counted {
            std::shared_ptr<WaitingSync> waiting;
            ~Counted() {
                waiting->over();  // a sync that never ran waits no longer either
                background_syncs().end();
            }
        } counted{waiting};
        nlohmann::json event;
        try {
            auto synced =
                app.runtime().run_blocking([id, waiting] { return sync_holding_lock(id, [&] { waiting->over(); }); }).get();
            event = synced ? nlohmann::json{{"path", *synced}, {"transcriptId", id}}
                           : nlohmann::json{{"error", synced.error()}, {"transcriptId", id}};
        } catch (const std::exception& e) {
            event = {{"error", e.what()}, {"transcriptId", id}};
        }
        try {
            app.emit(event.contains("path") ? kDocumentSyncedEvent : kDocumentSyncErrorEvent, event);
        } catch (const std::exception&) {
            // Nobody is told of a lost event: the next sync reports afresh.
        }
    });
}
}  // namespace tavik_document
