#include <gtest/gtest.h>

#include "analysis/decoder.hpp"
#include "analysis/tests/media.hpp"
#include "tests/support/fake_programs.hpp"
#include "tests/support/fixtures.hpp"
#include "tests/support/test_env.hpp"

using namespace analysis;
using analysis_testing::damage_middle;
using analysis_testing::make_tone;
using testing_support::fixture;

namespace {
// Counts what reaches the sink.
struct Counter : BlockSink {
    AudioFormat format;
    std::int64_t frames = 0;
    float peak = 0;
    Status begin(const AudioFormat& f) override {
        format = f;
        return {};
    }
    void feed(const AudioBlock& b) override {
        frames += static_cast<std::int64_t>(b.frames);
        for (int c = 0; c < b.channels; ++c)
            for (std::size_t i = 0; i < b.frames; ++i) peak = std::max(peak, std::abs(b.planes[c][i]));
    }
};
}  // namespace

TEST(Decoder, ReadsTheListedContainersAndCodecs) {
    testing_support::TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> codec;
        int channels;
    };
    const Case cases[] = {
        {"pcm16.wav", {"-c:a", "pcm_s16le"}, 1},                 // integer PCM scaled to full scale
        {"float.wav", {"-c:a", "pcm_f32le"}, 1},                 // float PCM passed through
        {"adpcm.wav", {"-c:a", "adpcm_ima_wav"}, 1},             // ADPCM
        {"vorbis.ogg", {"-c:a", "libvorbis"}, 1},                // Ogg Vorbis
        {"vorbis.webm", {"-c:a", "libvorbis"}, 1},               // WebM
        {"flac.mkv", {"-c:a", "flac"}, 1},                       // Matroska
        {"aac.m4a", {"-c:a", "aac", "-ac", "2"}, 2},             // MP4 with AAC-LC, two channels
        {"alac.m4a", {"-c:a", "alac"}, 1},                       // ALAC
        {"native.flac", {"-c:a", "flac"}, 1},                    // FLAC
        {"layer2.mp2", {"-c:a", "mp2"}, 1},                      // MPEG layer 2
        {"layer3.mp3", {"-c:a", "libmp3lame"}, 1},               // MPEG layer 3
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = make_tone(dir.path() + "/" + c.name, 1.0, c.codec);
        Counter sink;
        auto run = decode_audio_file(path, kChannelDecodeTexts, sink);
        ASSERT_TRUE(run) << run.error();
        EXPECT_EQ(sink.format.sample_rate, 44100);
        EXPECT_EQ(sink.format.channels, c.channels);
        EXPECT_GE(run->frames, 44100) << "at least the encoded second";
        EXPECT_EQ(run->frames, sink.frames);
        EXPECT_NEAR(sink.peak, 0.125, 0.1) << "the tone's level, on the ±1.0 scale";
    }
    // The TRM recordings of court recorders: AAC in MP4, and the same as bare ADTS.
    for (const char* name : {"four_voices.trm", "adts.trm"}) {
        Counter sink;
        auto run = decode_audio_file(fixture(name), kMixDecodeTexts, sink);
        ASSERT_TRUE(run) << name << ": " << run.error();
        EXPECT_EQ(sink.format.channels, 4) << name;
    }
}

TEST(Decoder, KeepsTheEncoderDelay) {
    testing_support::TempDir dir;
    // One second of MP3 decodes to the second plus the encoder's priming and padding, which a
    // gapless player would cut; the peaks keep them, so their duration is the decoded length.
    std::string mp3 = make_tone(dir.path() + "/one.mp3", 1.0, {"-c:a", "libmp3lame"});
    Counter sink;
    auto run = decode_audio_file(mp3, kMixDecodeTexts, sink);
    ASSERT_TRUE(run) << run.error();
    EXPECT_GT(run->frames, 44100 + 1000);
    std::string m4a = make_tone(dir.path() + "/one.m4a", 1.0, {"-c:a", "aac"});
    Counter aac;
    ASSERT_TRUE(decode_audio_file(m4a, kMixDecodeTexts, aac));
    EXPECT_GE(aac.frames, 44100 + 1024) << "the AAC priming frame is not dropped by the edit list";
}

TEST(Decoder, FailuresCarryTheCallersTexts) {
    testing_support::TempDir dir;
    std::string avi = analysis_testing::make_media(
        {"-f", "lavfi", "-i", "sine=d=1", "-c:a", "pcm_s16le", "-f", "avi", dir.path() + "/clip.wav"});
    std::string damaged_flac = make_tone(dir.path() + "/damaged.flac", 5.0, {"-c:a", "flac"});
    damage_middle(damaged_flac);
    std::string damaged_mp3 = make_tone(dir.path() + "/damaged.mp3", 5.0, {"-c:a", "libmp3lame"});
    damage_middle(damaged_mp3);
    // A playlist naming another media file: reading it would reach beyond the file named.
    analysis_testing::make_media({"-f", "lavfi", "-i", "sine=d=1", "-c:a", "mp2", "-f", "mpegts", dir.path() + "/seg.ts"});
    std::string playlist = dir.path() + "/list.m3u8";
    testing_support::write_file(playlist, "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:1.0,\nseg.ts\n#EXT-X-ENDLIST\n");
    std::string empty = dir.path() + "/empty.wav";
    testing_support::write_file(empty, "");
    struct Case {
        std::string path;
        std::string mix, channel;
        bool library_cause = false;  // the library's own words follow the text
    };
    const std::string invalid = "Invalid data found when processing input";
    const Case cases[] = {
        // The container guard reads the first bytes, whatever the name says.
        {avi, "AVI video files are not supported for waveform. Use WAV, MP3, M4A, or TRM, or extract audio first.",
         "AVI not supported for per-channel waveform"},
        // A file that cannot be opened: the system's text.
        {dir.path() + "/missing.mp3", "Failed to open audio: No such file or directory (os error 2)",
         "Failed to open: No such file or directory (os error 2)"},
        // Bytes that are no media at all, and an empty file (too short for the guard).
        {fixture("junk.mp3"), "Failed to probe format: ", "Probe failed: ", true},
        // Only the named file is read: the playlist's segment is not opened.
        {playlist, "Failed to probe format: ", "Probe failed: ", true},
        {empty, "Failed to probe format: " + invalid, "Probe failed: " + invalid},
        // A container without an audio stream.
        {fixture("video_only.mp4"), "No audio track with sample rate", "No audio track"},
        // A packet in the middle that the decoder rejects fails the whole file.
        {damaged_flac, "Decode error: " + invalid, "Decode: " + invalid},
        {damaged_mp3, "Decode error: " + invalid, "Decode: " + invalid},
    };
    for (const auto& c : cases) {
        Counter a, b;
        auto mix = decode_audio_file(c.path, kMixDecodeTexts, a);
        auto channel = decode_audio_file(c.path, kChannelDecodeTexts, b);
        std::string mix_text = mix ? "decoded" : mix.error(), channel_text = channel ? "decoded" : channel.error();
        if (c.library_cause) {
            EXPECT_TRUE(mix_text.starts_with(c.mix) && mix_text.size() > c.mix.size()) << mix_text;
            EXPECT_TRUE(channel_text.starts_with(c.channel) && channel_text.size() > c.channel.size()) << channel_text;
        } else {
            EXPECT_EQ(mix_text, c.mix) << c.path;
            EXPECT_EQ(channel_text, c.channel) << c.path;
        }
    }
    EXPECT_TRUE(probe_audio_format(avi, kChannelDecodeTexts)) << "the format probe reads AVI audio";
}
