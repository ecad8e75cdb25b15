/*
 * Fills in a package's manifest, turns it into JSON text and reads such text back. The writer sets
 * keys one after another in an ordered object, so the order of the statements is the order in the
 * text. The reader describes each record as a table of keys, members and value readers, with the
 * nested records plugged into read_manifest. The two halves share no list of keys, so a key added
 * or renamed in one has to be changed in the other as well.
 */
#include "package/manifest.hpp"

#include "package/entry_paths.hpp"
#include "package/links.hpp"
#include "platform/json_record.hpp"

namespace tavik_package {
using platform::JsonReader;
using platform::ordered_json;
using platform::or_null;

// Takes its values by copy and moves them into the manifest. documentId is not among them and
// stays none, so a caller that wants it written must set it on the result before manifest_to_json.
TavikPackageManifest build_v2_manifest_with_meta(std::string created_at, std::optional<std::string> updated_at,
                                                 std::optional<std::string> audio_fingerprint,
                                                 std::optional<std::string> source_path, std::string primary_entry,
                                                 TavikPackageAudioFormat audio_format,
                                                 std::vector<TavikPackageAsset> assets) {
    TavikPackageManifest m;
    m.kind = "tavik-package";
    m.formatVersion = "2.3.0";
    m.version = 2;
    m.createdAt = std::move(created_at);
    m.spec = TavikPackageSpecRef{"TAVIK Open Transcript Container", TAVIK_FORMAT_DESCRIPTION_URL};
    // Copied, not moved: the VLC record below still needs the name, and the move there is its last
    // use.
    m.primaryAudioEntry = primary_entry;
    m.primaryAudioOriginalPath = std::move(source_path);
    m.views = TavikPackageViews{kVttViewEntry, kSrtViewEntry, kDocumentViewEntry, kPlayerViewEntry};
    m.audioFormat = std::move(audio_format);
    // These records are filled by position, so their values must follow the member order of
    // TavikRecommendedApplication. Each std::nullopt holds the place of a value that is none: the
    // browser has three before its launcher, for installUrl, bundleId and executable. Swapping two
    // members of the same type in the struct would still compile but put values under the wrong
    // keys.
    m.recommendedApplications = {
        {"tavik-desktop", "KESTRIN / Tavik", "editor", "Owner", {"macos", "windows", "linux"}, ".tavik",
         TAVIK_MAKER_URL, TAVIK_BUNDLE_ID, std::nullopt, std::nullopt},
        {"browser-player", "Web browser", "viewer", "Alternate", {"all"}, kPlayerViewEntry, std::nullopt,
         std::nullopt, std::nullopt, kBrowserLauncherEntry},
        {"vlc", "VLC media player", "viewer", "Alternate", {"macos", "windows", "linux"}, std::move(primary_entry),
         TAVIK_VLC_DOWNLOAD_URL, TAVIK_VLC_BUNDLE_ID, "vlc", kVlcLauncherEntry},
        {"microsoft-word", "Microsoft Word", "viewer", "Alternate", {"macos", "windows"}, kDocumentViewEntry,
         std::nullopt, TAVIK_WORD_BUNDLE_ID, std::nullopt, kWordLauncherEntry},
    };
    m.assets = std::move(assets);
    m.updatedAt = std::move(updated_at);
    m.audioFingerprint = std::move(audio_fingerprint);
    return m;
}

namespace {
// Leaves the key out when there is no value, whereas or_null and optional_json keep the key with a
// null. Which of these a key goes through decides how its absence looks in the text.
void put_if(ordered_json& out, const char* key, const std::optional<std::string>& value) {
    if (value) out[key] = *value;
}

ordered_json spec_json(const TavikPackageSpecRef& s) { return {{"name", s.name}, {"url", s.url}}; }

ordered_json views_json(const TavikPackageViews& v) {
    return {{"subtitlesVtt", v.subtitlesVtt},
            {"subtitlesSrt", v.subtitlesSrt},
            {"document", v.document},
            {"player", v.player}};
}

// The two keys that can be missing here, "channelLayout" and "perChannelEntries", are the two that
// read_audio_format does not require. The other three are written even when empty or zero, because
// the reader demands them.
ordered_json audio_format_json(const TavikPackageAudioFormat& f) {
    ordered_json out;
    out["codec"] = f.codec;
    out["channels"] = f.channels;
    put_if(out, "channelLayout", f.channelLayout);
    out["primaryEntry"] = f.primaryEntry;
    if (!f.perChannelEntries.empty()) out["perChannelEntries"] = f.perChannelEntries;
    return out;
}

ordered_json asset_json(const TavikPackageAsset& a) {
    return {{"originalPath", a.originalPath}, {"entryPath", a.entryPath}, {"fileName", a.fileName}};
}

// The first six keys are written unconditionally and are required by read_application; the last
// four appear only with a value and are optional there.
ordered_json application_json(const TavikRecommendedApplication& a) {
    ordered_json out;
    out["id"] = a.id;
    out["name"] = a.name;
    out["role"] = a.role;
    out["rank"] = a.rank;
    out["platforms"] = a.platforms;
    out["opens"] = a.opens;
    put_if(out, "installUrl", a.installUrl);
    put_if(out, "bundleId", a.bundleId);
    put_if(out, "executable", a.executable);
    put_if(out, "launcherScript", a.launcherScript);
    return out;
}

// Calls `write` only when there is a value. Both branches give an ordered_json, as the conditional
// needs one common type, and the null keeps the key in its place in the text.
template <class T, class Write>
ordered_json optional_json(const std::optional<T>& value, Write write) {
    return value ? write(*value) : ordered_json(nullptr);
}
}  // namespace

// An empty manifest shows the three ways a missing value is written: "spec" is null,
// "recommendedApplications" and "updatedAt" are absent, and "assets" is an empty list. Changing
// the way for a key changes the text of the packages written from then on, and a key that
// read_manifest requires must not be left out.
std::string manifest_to_json(const TavikPackageManifest& m) {
    ordered_json out;
    out["kind"] = m.kind;
    out["formatVersion"] = or_null(m.formatVersion);
    out["version"] = m.version;
    out["createdAt"] = m.createdAt;
    out["spec"] = optional_json(m.spec, spec_json);
    out["primaryAudioEntry"] = or_null(m.primaryAudioEntry);
    out["primaryAudioOriginalPath"] = or_null(m.primaryAudioOriginalPath);
    out["views"] = optional_json(m.views, views_json);
    out["audioFormat"] = optional_json(m.audioFormat, audio_format_json);
    if (!m.recommendedApplications.empty()) {
        ordered_json apps = ordered_json::array();
        for (const auto& a : m.recommendedApplications) apps.push_back(application_json(a));
        out["recommendedApplications"] = std::move(apps);
    }
    // Started as an array on purpose: a default ordered_json is null, and with no assets the loop
    // would leave it so, giving "assets": null instead of [].
    ordered_json assets = ordered_json::array();
    for (const auto& a : m.assets) assets.push_back(asset_json(a));
    out["assets"] = std::move(assets);
    put_if(out, "updatedAt", m.updatedAt);
    put_if(out, "audioFingerprint", m.audioFingerprint);
    put_if(out, "documentId", m.documentId);
    return platform::dump_json_pretty(out);
}

namespace {
using platform::field;
using platform::optional_of;
using platform::read_json_i32;
using platform::read_json_string;
using platform::read_json_strings;
using platform::required_field;
// The value reader for the members held as optional strings, shared by the tables below.
const auto opt_string = optional_of(read_json_string);

Result<TavikPackageSpecRef> read_spec(JsonReader& r) {
    using S = TavikPackageSpecRef;
    // A static local is built at the first call and reused by later ones, and the language makes
    // that first build safe across threads. Each line ties a key to a member and to the reader for
    // its type; the tables below work the same way.
    static const platform::JsonRecord<S> record("TavikPackageSpecRef", {
                                                                           required_field("name", &S::name, read_json_string),
                                                                           required_field("url", &S::url, read_json_string),
                                                                       });
    return record.read(r);
}

// None of the four keys is required, unlike those of the spec record, so a views object that names
// only some of them is not refused for the rest.
Result<TavikPackageViews> read_views(JsonReader& r) {
    using V = TavikPackageViews;
    static const platform::JsonRecord<V> record("TavikPackageViews", {
                                                                         field("subtitlesVtt", &V::subtitlesVtt, read_json_string),
                                                                         field("subtitlesSrt", &V::subtitlesSrt, read_json_string),
                                                                         field("document", &V::document, read_json_string),
                                                                         field("player", &V::player, read_json_string),
                                                                     });
    return record.read(r);
}

Result<TavikPackageAudioFormat> read_audio_format(JsonReader& r) {
    using F = TavikPackageAudioFormat;
    static const platform::JsonRecord<F> record(
        "TavikPackageAudioFormat", {
                                       required_field("codec", &F::codec, read_json_string),
                                       required_field("channels", &F::channels, read_json_i32),
                                       field("channelLayout", &F::channelLayout, opt_string),
                                       required_field("primaryEntry", &F::primaryEntry, read_json_string),
                                       field("perChannelEntries", &F::perChannelEntries, read_json_strings),
                                   });
    return record.read(r);
}

// All three keys are required, matching asset_json, which writes each of them even when its text
// is empty.
Result<TavikPackageAsset> read_asset(JsonReader& r) {
    using A = TavikPackageAsset;
    static const platform::JsonRecord<A> record("TavikPackageAsset", {
                                                                         required_field("originalPath", &A::originalPath, read_json_string),
                                                                         required_field("entryPath", &A::entryPath, read_json_string),
                                                                         required_field("fileName", &A::fileName, read_json_string),
                                                                     });
    return record.read(r);
}

Result<TavikRecommendedApplication> read_application(JsonReader& r) {
    using A = TavikRecommendedApplication;
    static const platform::JsonRecord<A> record("TavikRecommendedApplication",
                                                {
                                                    required_field("id", &A::id, read_json_string),
                                                    required_field("name", &A::name, read_json_string),
                                                    required_field("role", &A::role, read_json_string),
                                                    required_field("rank", &A::rank, read_json_string),
                                                    required_field("platforms", &A::platforms, read_json_strings),
                                                    required_field("opens", &A::opens, read_json_string),
                                                    field("installUrl", &A::installUrl, opt_string),
                                                    field("bundleId", &A::bundleId, opt_string),
                                                    field("executable", &A::executable, opt_string),
                                                    field("launcherScript", &A::launcherScript, opt_string),
                                                });
    return record.read(r);
}

// Requires only "kind", "version", "createdAt" and "assets", so a manifest without the other keys
// is still accepted. It checks the shape, not the meaning: the values of "kind" and "version" are
// not compared with those the builder sets. The nested readers are passed as functions, wrapped in
// optional_of for a single record and list_of for a list.
Result<TavikPackageManifest> read_manifest(JsonReader& r) {
    using M = TavikPackageManifest;
    static const platform::JsonRecord<M> record(
        "TavikPackageManifest",
        {
            required_field("kind", &M::kind, read_json_string),
            field("formatVersion", &M::formatVersion, opt_string),
            required_field("version", &M::version, read_json_i32),
            required_field("createdAt", &M::createdAt, read_json_string),
            field("spec", &M::spec, optional_of(read_spec)),
            field("primaryAudioEntry", &M::primaryAudioEntry, opt_string),
            field("primaryAudioOriginalPath", &M::primaryAudioOriginalPath, opt_string),
            field("views", &M::views, optional_of(read_views)),
            field("audioFormat", &M::audioFormat, optional_of(read_audio_format)),
            field("recommendedApplications", &M::recommendedApplications, platform::list_of(read_application)),
            required_field("assets", &M::assets, platform::list_of(read_asset)),
            field("updatedAt", &M::updatedAt, opt_string),
            field("audioFingerprint", &M::audioFingerprint, opt_string),
            field("documentId", &M::documentId, opt_string),
        });
    return record.read(r);
}
}  // namespace

// A named entry wins and is returned without looking for it among the assets. Without one, the
// assets "audio/a.flac" and "audio/mix.flac" give "audio/mix.flac", while "audio/a.flac" and
// "audio/b.flac" give "audio/a.flac".
std::optional<std::string> primary_audio_entry(const TavikPackageManifest& manifest) {
    if (manifest.primaryAudioEntry) return manifest.primaryAudioEntry;
    for (const auto& asset : manifest.assets)
        if (asset.entryPath == "audio/mix.flac") return asset.entryPath;
    // Must stand before front(), which is undefined on an empty vector.
    if (manifest.assets.empty()) return std::nullopt;
    return manifest.assets.front().entryPath;
}

Result<TavikPackageManifest> manifest_from_json(std::string_view text) { return platform::read_json_text(text, read_manifest); }
}  // namespace tavik_package
