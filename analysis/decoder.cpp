#include "analysis/decoder.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "platform/files.hpp"
#include "platform/json.hpp"
#include "platform/os_error.hpp"

namespace analysis {
namespace {
using Clock = std::chrono::steady_clock;
constexpr int kReadAhead = 64 * 1024;

std::chrono::milliseconds since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t);
}

std::string av_text(int err) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

std::string with(std::string_view text, const std::string& cause) { return fmt::format(fmt::runtime(text), cause); }

// Reads of our own file descriptor behind the library's I/O layer: opening the file ourselves
// tells an unreadable file (the system's text) from one the library does not understand.
struct FileSource {
    int fd = -1;
    ~FileSource() {
        if (fd >= 0) ::close(fd);
    }

    static int read(void* opaque, std::uint8_t* buf, int size) {
        auto* self = static_cast<FileSource*>(opaque);
        for (;;) {
            ssize_t n = ::read(self->fd, buf, static_cast<std::size_t>(size));
            if (n > 0) return static_cast<int>(n);
            if (n == 0) return AVERROR_EOF;
            if (errno != EINTR) return AVERROR(errno);
        }
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<FileSource*>(opaque);
        if (whence & AVSEEK_SIZE) {
            struct stat st {};
            return ::fstat(self->fd, &st) == 0 ? st.st_size : AVERROR(errno);
        }
        off_t at = ::lseek(self->fd, offset, whence & ~AVSEEK_FORCE);
        return at < 0 ? AVERROR(errno) : at;
    }
};

struct FormatCloser {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct IoCloser {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// The container opened and its stream chosen. Members are destroyed in reverse order: the format
// context before the I/O layer it reads through, that before the file.
struct OpenedStream {
    FileSource file;
    std::unique_ptr<AVIOContext, IoCloser> io;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    AVStream* stream = nullptr;
    AudioFormat audio;
};

bool read_exactly(int fd, char* buf, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, buf + got, n - got);
        if (r > 0) got += static_cast<std::size_t>(r);
        else if (r < 0 && errno == EINTR) continue;
        else return false;
    }
    return true;
}

std::optional<std::int64_t> declared_frames(const AVFormatContext& format, const AVStream& stream, int rate) {
    // A length guessed from the bit rate is no statement of the container.
    if (stream.duration == AV_NOPTS_VALUE || stream.duration <= 0) return std::nullopt;
    if (format.duration_estimation_method == AVFMT_DURATION_FROM_BITRATE) return std::nullopt;
    return av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
}

// The libraries' own console chatter ("Estimating duration from bitrate") would reach the
// terminal of every run; failures reach the caller as texts instead.
void silence_library_log() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// A file may name other inputs (a playlist's segments, a reference to outside media); reading
// them would let the contents of a recording reach into other files or the network. Only the
// file the caller named is read.
int refuse_further_input(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

Status open_stream(const std::string& path, const DecodeTexts& texts, OpenedStream& out, bool refuse_avi) {
    silence_library_log();
    if (refuse_avi && is_riff_avi(path)) return fail(std::string(texts.avi));
    auto fd = platform::open_regular_file(path);
    if (!fd) return fail(with(texts.open, fd.error()));
    out.file.fd = *fd;

    auto* buffer = static_cast<unsigned char*>(av_malloc(kReadAhead));
    out.io.reset(avio_alloc_context(buffer, kReadAhead, 0, &out.file, &FileSource::read, nullptr, &FileSource::seek));
    AVFormatContext* format = avformat_alloc_context();
    format->pb = out.io.get();
    format->io_open = &refuse_further_input;
    // Edit lists would hide the codec's priming samples; every decoded sample counts here.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "ignore_editlist", "1", 0);
    // The path names the format only as a hint, and only when it is text.
    std::string hint = platform::is_valid_utf8(path) ? path : std::string();
    int err = avformat_open_input(&format, hint.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (err < 0) return fail(with(texts.probe, av_text(err)));
    out.format.reset(format);
    if ((err = avformat_find_stream_info(format, nullptr)) < 0) return fail(with(texts.probe, av_text(err)));

    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* s = format->streams[i];
        if (!out.stream && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && s->codecpar->sample_rate > 0)
            out.stream = s;
        else s->discard = AVDISCARD_ALL;
    }
    if (!out.stream) return fail(std::string(texts.no_track));
    const AVCodecParameters& par = *out.stream->codecpar;
    if (par.ch_layout.nb_channels <= 0) return fail(std::string(texts.no_channels));
    out.audio.sample_rate = par.sample_rate;
    out.audio.channels = par.ch_layout.nb_channels;
    out.audio.declared_frames = declared_frames(*format, *out.stream, par.sample_rate);
    return {};
}

Result<std::unique_ptr<AVCodecContext, CodecCloser>> open_decoder(const AVStream& stream, const DecodeTexts& texts) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec) return fail(with(texts.decoder, av_text(AVERROR_DECODER_NOT_FOUND)));
    std::unique_ptr<AVCodecContext, CodecCloser> ctx(avcodec_alloc_context3(codec));
    int err = avcodec_parameters_to_context(ctx.get(), stream.codecpar);
    if (err < 0) return fail(with(texts.decoder, av_text(err)));
    // Encoder delay and padding stay in (no gapless trimming); damaged packets are errors, not
    // concealed.
    ctx->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL;
    ctx->err_recognition |= AV_EF_EXPLODE;
    ctx->pkt_timebase = stream.time_base;
    if ((err = avcodec_open2(ctx.get(), codec, nullptr)) < 0) return fail(with(texts.decoder, av_text(err)));
    return ctx;
}

// Turns decoded frames of any sample format into planar floats. Planar float frames pass through
// untouched; others go through one converter, made on first need and grown with the blocks.
class PlanarFloat {
public:
    explicit PlanarFloat(int channels) : planes_(channels), pointers_(channels) {}

    // An empty block (no planes) when the frame's format cannot be converted.
    AudioBlock convert(const AVFrame& frame) {
        const int channels = static_cast<int>(planes_.size());
        const auto frames = static_cast<std::size_t>(frame.nb_samples);
        auto fmt = static_cast<AVSampleFormat>(frame.format);
        if (fmt == AV_SAMPLE_FMT_FLTP || (fmt == AV_SAMPLE_FMT_FLT && channels == 1))
            return {reinterpret_cast<const float* const*>(frame.extended_data), channels, frames};
        if ((!swr_ || fmt != swr_format_) && !reset_converter(fmt, frame.sample_rate)) return {};
        if (planes_[0].size() < frames)
            for (int c = 0; c < channels; ++c) {
                planes_[c].resize(frames);
                pointers_[c] = planes_[c].data();
            }
        int n = swr_convert(swr_.get(), reinterpret_cast<std::uint8_t**>(pointers_.data()), frame.nb_samples,
                            const_cast<const std::uint8_t**>(frame.extended_data), frame.nb_samples);
        if (n < 0) return {};
        return {pointers_.data(), channels, static_cast<std::size_t>(n)};
    }

private:
    bool reset_converter(AVSampleFormat fmt, int rate) {
        // Same layout on both sides: the converter only changes the sample format, it never mixes.
        AVChannelLayout layout;
        av_channel_layout_default(&layout, static_cast<int>(planes_.size()));
        SwrContext* swr = nullptr;
        int err = swr_alloc_set_opts2(&swr, &layout, AV_SAMPLE_FMT_FLTP, rate, &layout, fmt, rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        swr_.reset(swr);
        swr_format_ = fmt;
        if (err < 0 || swr_init(swr) < 0) {
            swr_.reset();
            return false;
        }
        return true;
    }

    std::vector<std::vector<float>> planes_;
    std::vector<float*> pointers_;
    std::unique_ptr<SwrContext, SwrFree> swr_;
    AVSampleFormat swr_format_ = AV_SAMPLE_FMT_NONE;
};

class PacketLoop {
public:
    PacketLoop(OpenedStream& in, AVCodecContext& codec, const DecodeTexts& texts, BlockSink& sink)
        : in_(in), codec_(codec), texts_(texts), sink_(sink), planar_(in.audio.channels) {}

    Result<std::int64_t> run() {
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        for (;;) {
            int err = av_read_frame(in_.format.get(), packet.get());
            if (err == AVERROR_EOF) break;
            if (err < 0) return fail(with(texts_.read, av_text(err)));
            if (packet->stream_index != in_.stream->index) {
                av_packet_unref(packet.get());
                continue;
            }
            err = avcodec_send_packet(&codec_, packet.get());
            av_packet_unref(packet.get());
            if (err < 0) return fail(with(texts_.decode, av_text(err)));
            TRY_STATUS(drain());
        }
        // Decoders that hold frames back give them up when told the stream has ended.
        if (int err = avcodec_send_packet(&codec_, nullptr); err < 0 && err != AVERROR_EOF)
            return fail(with(texts_.decode, av_text(err)));
        TRY_STATUS(drain());
        return frames_;
    }

private:
    Status drain() {
        for (;;) {
            int err = avcodec_receive_frame(&codec_, frame_.get());
            if (err == AVERROR(EAGAIN) || err == AVERROR_EOF) return {};
            if (err < 0) return fail(with(texts_.decode, av_text(err)));
            Status fed = deliver(*frame_);
            av_frame_unref(frame_.get());
            TRY_STATUS(std::move(fed));
        }
    }

    Status deliver(const AVFrame& frame) {
        if (frame.sample_rate != in_.audio.sample_rate || frame.ch_layout.nb_channels != in_.audio.channels)
            return fail(std::string(texts_.reset));
        if (frame.nb_samples <= 0) return {};
        AudioBlock block = planar_.convert(frame);
        if (!block.planes) return fail(with(texts_.decode, av_text(AVERROR(EINVAL))));
        if (block.frames == 0) return {};
        sink_.feed(block);
        frames_ += static_cast<std::int64_t>(block.frames);
        return {};
    }

    OpenedStream& in_;
    AVCodecContext& codec_;
    const DecodeTexts& texts_;
    BlockSink& sink_;
    PlanarFloat planar_;
    std::unique_ptr<AVFrame, FrameFree> frame_{av_frame_alloc()};
    std::int64_t frames_ = 0;
};
}  // namespace

bool is_riff_avi(const std::string& path) {
    auto opened = platform::open_regular_file(path);
    if (!opened) return false;
    const int fd = *opened;
    char head[12];
    bool whole = read_exactly(fd, head, sizeof head);
    ::close(fd);
    return whole && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVI ", 4) == 0;
}

Result<AudioFormat> probe_audio_format(const std::string& path, const DecodeTexts& texts) {
    OpenedStream in;
    TRY_STATUS(open_stream(path, texts, in, false));
    return in.audio;
}

std::optional<std::int64_t> expected_frames(const std::string& path, const DecodeTexts& texts) {
    OpenedStream in;
    if (!open_stream(path, texts, in, false)) return std::nullopt;
    // Packets carry their durations: reading them without decoding costs a small part of a decode.
    // The container's stated length is no guide: with edit lists ignored an MP4's decode yields
    // more frames than it states, and its last packet's duration is cut to the stated length. A
    // codec of fixed frame size (AAC, MP3) yields exactly that many frames from every packet.
    const int frame_size = in.stream->codecpar->frame_size;
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    const AVRational per_frame{1, in.audio.sample_rate};
    std::int64_t frames = 0;
    for (;;) {
        int err = av_read_frame(in.format.get(), packet.get());
        if (err == AVERROR_EOF) break;
        if (err < 0) return std::nullopt;
        bool ours = packet->stream_index == in.stream->index;
        std::int64_t duration = packet->duration;
        av_packet_unref(packet.get());
        if (!ours) continue;
        if (frame_size > 0) {
            frames += frame_size;
            continue;
        }
        if (duration <= 0) return std::nullopt;
        frames += av_rescale_q(duration, in.stream->time_base, per_frame);
    }
    return frames;
}

Result<DecodeRun> decode_audio_file(const std::string& path, const DecodeTexts& texts, BlockSink& sink) {
    auto start = Clock::now();
    OpenedStream in;
    TRY_STATUS(open_stream(path, texts, in, true));
    auto codec = TRY(open_decoder(*in.stream, texts));
    DecodeRun run;
    run.setup = since(start);
    TRY_STATUS(sink.begin(in.audio));
    auto decode_start = Clock::now();
    run.frames = TRY(PacketLoop(in, *codec, texts, sink).run());
    run.decoding = since(decode_start);
    if (run.frames == 0) return fail(std::string(texts.empty));
    return run;
}
}  // namespace analysis
