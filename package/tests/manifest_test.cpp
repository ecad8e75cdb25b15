/*
 * Checks how a package manifest is turned into JSON text and read back: the order of keys, which
 * empty fields are dropped or written as null, and the wording of errors. One valid manifest from
 * built is the base; with changes a single key in its text, and read_outcome reduces a parse to
 * "ok" or its error. Round trips are judged by writing the parsed manifest again and comparing the
 * text, so a written field lost in reading shows up as a difference.
 */
#include <gtest/gtest.h>

#include "package/links.hpp"
#include "package/manifest.hpp"
#include "platform/json.hpp"

using namespace tavik_package;
using platform::json;

namespace {
// All arguments are fixed, so every call gives the same text. The accented letter in the path is
// there for the raw UTF-8 check below.
TavikPackageManifest built() {
    TavikPackageAudioFormat format{"flac", 4, "4.0", "audio/mix.flac", {"audio/ch1.flac", "audio/ch2.flac"}};
    return build_v2_manifest_with_meta("2026-01-02T03:04:05+00:00", "2026-01-02T03:04:06.120+00:00", "fp-1",
                                       "/rec/Hearing é.trm", "audio/mix.flac", format,
                                       {{"/rec/Hearing é.trm", "audio/mix.flac", "mix.flac"}});
}

// A valid manifest text with one key replaced (or removed when `value` is empty).
std::string with(const std::string& key, const std::string& value) {
    // The value is itself JSON text: null sets a JSON null, and a string needs its own quotes, as
    // in "\"x\"". Empty text is not valid JSON, which leaves it free to mean removal.
    json m = json::parse(manifest_to_json(built()));
    if (value.empty()) m.erase(key);
    else m[key] = json::parse(value);
    return m.dump();
}

std::string read_outcome(const std::string& text) {
    auto r = manifest_from_json(text);
    return r ? "ok" : r.error();
}
}  // namespace

TEST(Manifest, BuiltManifestIsWrittenInKeyOrderAndReadsBackToTheSameBytes) {
    std::string text = manifest_to_json(built());
    // ordered_json keeps the keys as they stand in the text; the plain json type would sort them
    // and hide a change of order.
    auto ordered = platform::ordered_json::parse(text);
    std::vector<std::string> keys;
    for (auto it = ordered.begin(); it != ordered.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"kind", "formatVersion", "version", "createdAt", "spec",
                                              "primaryAudioEntry", "primaryAudioOriginalPath", "views", "audioFormat",
                                              "recommendedApplications", "assets", "updatedAt", "audioFingerprint"}));
    // Two ordered_json objects are equal only if their keys come in the same order, so this also
    // fixes name before url.
    EXPECT_EQ(ordered["spec"], platform::ordered_json({{"name", "TAVIK Open Transcript Container"},
                                                       {"url", TAVIK_FORMAT_DESCRIPTION_URL}}));
    EXPECT_EQ(ordered["views"].dump(), R"({"subtitlesVtt":"views/transcript.vtt","subtitlesSrt":"views/transcript.srt",)"
                                       R"("document":"views/transcript.docx","player":"views/player.html"})");
    const auto& apps = ordered["recommendedApplications"];
    // Must stop the test on a mismatch, because the indexing below is undefined past the end of
    // the array.
    ASSERT_EQ(apps.size(), 4u);
    EXPECT_EQ(apps[0].dump(), R"({"id":"tavik-desktop","name":"KESTRIN / Tavik","role":"editor","rank":"Owner",)"
                              R"("platforms":["macos","windows","linux"],"opens":".tavik","installUrl":")" TAVIK_MAKER_URL
                              R"(","bundleId":")" TAVIK_BUNDLE_ID R"("})");
    // This entry has no install address, bundle id or executable, and those keys are absent
    // instead of null.
    EXPECT_EQ(apps[1].dump(), R"({"id":"browser-player","name":"Web browser","role":"viewer","rank":"Alternate",)"
                              R"("platforms":["all"],"opens":"views/player.html",)"
                              R"("launcherScript":"launch/Play in Browser.command"})");
    EXPECT_EQ(apps[2].dump(), R"({"id":"vlc","name":"VLC media player","role":"viewer","rank":"Alternate",)"
                              R"("platforms":["macos","windows","linux"],"opens":"audio/mix.flac","installUrl":")"
                              TAVIK_VLC_DOWNLOAD_URL R"(","bundleId":")" TAVIK_VLC_BUNDLE_ID
                              R"(","executable":"vlc","launcherScript":"launch/Open in VLC.command"})");
    EXPECT_EQ(apps[3].dump(), R"({"id":"microsoft-word","name":"Microsoft Word","role":"viewer","rank":"Alternate",)"
                              R"("platforms":["macos","windows"],"opens":"views/transcript.docx","bundleId":")"
                              TAVIK_WORD_BUNDLE_ID R"(","launcherScript":"launch/Open Transcript in Word.command"})");
    EXPECT_NE(text.find("\"primaryAudioOriginalPath\": \"/rec/Hearing é.trm\""), std::string::npos);  // raw UTF-8
    // The text is indented over several lines and ends at the closing brace, with no final line
    // feed.
    EXPECT_EQ(text.substr(0, 2), "{\n");
    EXPECT_EQ(text.back(), '}');

    auto back = manifest_from_json(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(manifest_to_json(*back), text);
}

TEST(Manifest, KeysLeftOutWhenEmptyAndNullForNone) {
    TavikPackageManifest m;
    m.kind = "tavik-package";
    m.version = 2;
    m.createdAt = "t";
    m.audioFormat = TavikPackageAudioFormat{"flac", 1, std::nullopt, "audio/a.flac", {}};
    std::string text = manifest_to_json(m);
    // Empty fields follow two rules. formatVersion, spec, primaryAudioEntry,
    // primaryAudioOriginalPath and views are written as null, while updatedAt, audioFingerprint,
    // recommendedApplications, channelLayout and perChannelEntries are left out. assets stays as
    // an empty list, since a manifest without that key is refused on reading.
    EXPECT_EQ(text, "{\n  \"kind\": \"tavik-package\",\n  \"formatVersion\": null,\n  \"version\": 2,\n"
                    "  \"createdAt\": \"t\",\n  \"spec\": null,\n  \"primaryAudioEntry\": null,\n"
                    "  \"primaryAudioOriginalPath\": null,\n  \"views\": null,\n  \"audioFormat\": {\n"
                    "    \"codec\": \"flac\",\n    \"channels\": 1,\n    \"primaryEntry\": \"audio/a.flac\"\n  },\n"
                    "  \"assets\": []\n}");
    auto back = manifest_from_json(text);
    ASSERT_TRUE(back) << back.error();
    // Both forms read back as none: spec and views were null in the text, updatedAt and
    // audioFingerprint were not there at all.
    EXPECT_FALSE(back->spec || back->views || back->formatVersion || back->updatedAt || back->audioFingerprint);
    EXPECT_FALSE(back->audioFormat->channelLayout);
    EXPECT_TRUE(back->audioFormat->perChannelEntries.empty());
    EXPECT_TRUE(back->recommendedApplications.empty());
    EXPECT_EQ(manifest_to_json(*back), text);
}

TEST(Manifest, ReadingRules) {
    const std::string app = R"({"id":"a","name":"n","role":"r","rank":"k","platforms":["all"],"opens":"o"})";
    struct Case { std::string text; std::string expected; };
    // The integer cases sit just outside a 32-bit range: 2147483648 is one above the largest i32,
    // and 4294967296 is 2 to the power 32, which would become 0 if cut to 32 bits before the
    // check. An array in place of an object is read by position, so "[1]" offers 1 as kind and
    // fails for not being a string, while "[]" for views leaves its texts empty. The duplicate
    // kind is written out by hand because a json object cannot hold one key twice.
    const Case cases[] = {
        {with("assets", ""), "missing field `assets`"},
        {[] {
             // Two required keys are gone, yet the error names version alone. Alphabetical order
             // would have named createdAt first, so this tells the two orders apart.
             json m = json::parse(manifest_to_json(built()));
             m.erase("version");
             m.erase("createdAt");
             return m.dump();
         }(),
         "missing field `version`"},                                                // required keys in key order
        {with("recommendedApplications", "null"), "invalid type: null, expected a sequence"},
        {with("recommendedApplications", ""), "ok"},
        {with("version", "2147483648"), "invalid value: integer `2147483648`, expected i32"},
        {with("version", "-1"), "ok"},
        {with("version", "2.5"), "invalid type: floating point `2.5`, expected i32"},
        {with("views", "{}"), "ok"},                                               // four empty texts
        {with("views", R"({"player":null})"), "invalid type: null, expected a string"},
        {with("views", "[]"), "ok"},
        {with("spec", R"({"name":"n"})"), "missing field `url`"},
        {with("spec", "\"x\""), "invalid type: string \"x\", expected struct TavikPackageSpecRef"},
        {with("audioFormat", R"({"codec":"flac","primaryEntry":"p"})"), "missing field `channels`"},
        {with("audioFormat", R"({"codec":"flac","channels":4294967296,"primaryEntry":"p"})"),
         "invalid value: integer `4294967296`, expected i32"},
        {with("assets", R"([{"originalPath":"o","entryPath":"e"}])"), "missing field `fileName`"},
        {with("assets", "{}"), "invalid type: map, expected a sequence"},
        {with("assets", "[5]"), "invalid type: integer `5`, expected struct TavikPackageAsset"},
        {with("recommendedApplications", R"([{"id":"a","name":"n","role":"r","rank":"k","opens":"o"}])"),
         "missing field `platforms`"},
        {with("recommendedApplications", "[" + app + "]"), "ok"},                 // no launcherScript: none
        {with("recommendedApplications", R"([{"id":"a","name":"n","role":"r","rank":"k","platforms":"all","opens":"o"}])"),
         "invalid type: string \"all\", expected a sequence"},
        {R"({"kind":"a","kind":"b","version":1,"createdAt":"t","assets":[]})", "duplicate field `kind`"},
        {R"({"kind":"tavik-package","version":1,"createdAt":"t","assets":[],"future":{"x":1}})", "ok"},  // schema 1
        {manifest_to_json(built()) + "\n x", "trailing characters"},
        {manifest_to_json(built()) + " \n\t", "ok"},
        {"[1]", "invalid type: integer `1`, expected a string"},
        {"null", "invalid type: null, expected struct TavikPackageManifest"},
    };
    for (const auto& c : cases) {
        std::string got = read_outcome(c.text);
        // Cuts the position off the message so that the cases need not give line and column. For
        // "ok" the search finds nothing and returns npos, and min then keeps the full length of 2.
        EXPECT_EQ(got.substr(0, std::min(got.size(), got.find(" at line "))), c.expected) << c.text;
        // The cut above would hide a missing position, so its presence is checked separately for
        // every error.
        if (got != "ok") {
            EXPECT_NE(got.find(" at line "), std::string::npos) << got;
        }
    }
}

TEST(Manifest, ExtraKeysAreNotWrittenBack) {
    // One unknown key sits at the top level and one inside views; reading accepts both.
    auto m = manifest_from_json(R"({"kind":"tavik-package","version":1,"createdAt":"t","assets":[],"future":1,)"
                                R"("views":{"player":"p","x":2}})");
    ASSERT_TRUE(m) << m.error();
    // An older version number is kept as read, and the missing formatVersion is not filled in.
    EXPECT_EQ(m->version, 1);
    EXPECT_FALSE(m->formatVersion);
    EXPECT_EQ(m->views->player, "p");
    // A text missing from views becomes empty, unlike url in spec, whose absence is an error.
    EXPECT_EQ(m->views->document, "");
    std::string text = manifest_to_json(*m);
    // Unknown keys are dropped on reading, so loading a manifest and writing it again loses
    // whatever this code does not know.
    EXPECT_EQ(text.find("future"), std::string::npos);
    EXPECT_EQ(text.find("\"x\""), std::string::npos);
}
