// Video through FFmpeg's libraries: the lossless master (FFV1 in Matroska,
// RGB, 320 x 200), the file to share (H.264 in MP4, yuv420p, each
// screen pixel enlarged to 5 x 6 by repetition) and raw YUV4MPEG frames for a
// pipeline (4:4:4, 320 x 200), to a file or to standard output. All run at
// the mode's own rate, 25.175 MHz / (800 x 449) frames a second, one video
// frame per intro frame.
//
// Each screen is turned into RGB with the colour table's levels scaled to 8
// bits, repeated to the output size by hand (so the enlargement is exactly
// nearest neighbour), and converted to the encoder's pixel format by
// libswscale at that same size.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <cstring>
#include <numeric>
#include <vector>

#include "tools/shared/files.h"
#include "tools/capture/sink.h"

namespace capture {
namespace {

// The mode's rate, reduced: 125875 / 1796.
constexpr int kRateGcd = std::gcd(kDotClock, kDotsPerFrame);
constexpr AVRational kFrameRate{kDotClock / kRateGcd, kDotsPerFrame / kRateGcd};
constexpr AVRational kFrameTime{kDotsPerFrame / kRateGcd, kDotClock / kRateGcd};

// A screen pixel is 5:6 (narrower than tall) on a 4:3 display.
constexpr AVRational kScreenPixel{5, 6};

struct Format {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixels;
    int pixel_width, pixel_height;  // output pixels per screen pixel, before --scale
    AVRational aspect;              // of an output pixel
};

constexpr Format kFormats[] = {
    // Video::kMaster
    {"matroska", "ffv1", AV_PIX_FMT_BGR0, 1, 1, kScreenPixel},
    // Video::kShare
    {"mp4", "libx264", AV_PIX_FMT_YUV420P, 5, 6, {1, 1}},
    // Video::kFrames
    {"yuv4mpegpipe", "wrapped_avframe", AV_PIX_FMT_YUV444P, 1, 1, kScreenPixel},
};

std::string av_reason(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

class VideoSink final : public OneFileSink {
public:
    VideoSink(std::string path, Video kind, int scale)
        : path_(std::move(path)), kind_(kind), format_(kFormats[static_cast<int>(kind)]),
          width_(kWidth * format_.pixel_width * scale), height_(kHeight * format_.pixel_height * scale),
          to_stdout_(path_ == "-") {}
    ~VideoSink() override { release(); }

    bool begin(const std::uint8_t* colours, std::uint32_t) override {
        // FFmpeg's own messages would come on top of the one line of ours.
        av_log_set_level(AV_LOG_QUIET);
        for (int e = 0; e < 256; ++e) {
            for (int c = 0; c < 3; ++c) rgb_colours_[3 * e + c] = scale_level(colours[3 * e + c]);
        }
        rgb_.resize(static_cast<std::size_t>(width_) * height_ * 3);

        std::string url = "pipe:1";
        if (!to_stdout_) {
            // The file is made under its temporary name, then handed to
            // libavformat, which opens it again by a name of that very file
            // (MP4's fast start reads it back to move the index to the front).
            if (!file_.open(path_, error_)) return false;
            url = file_.reopen_name();
        }
        if (avformat_alloc_output_context2(&muxer_, nullptr, format_.muxer, url.c_str()) < 0) {
            return fail("this FFmpeg cannot write " + std::string(format_.muxer));
        }
        const AVCodec* codec = avcodec_find_encoder_by_name(format_.encoder);
        if (codec == nullptr) return fail("this FFmpeg has no " + std::string(format_.encoder) + " encoder");
        encoder_ = avcodec_alloc_context3(codec);
        if (encoder_ == nullptr) return fail(AVERROR(ENOMEM));
        encoder_->width = width_;
        encoder_->height = height_;
        encoder_->pix_fmt = format_.pixels;
        encoder_->time_base = kFrameTime;
        encoder_->framerate = kFrameRate;
        encoder_->sample_aspect_ratio = format_.aspect;
        if (muxer_->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        AVDictionary* options = nullptr;
        const int colour_space = set_colours_and_options(&options);
        const int opened = avcodec_open2(encoder_, codec, &options);
        av_dict_free(&options);
        if (opened < 0) return fail(opened);

        AVStream* stream = avformat_new_stream(muxer_, nullptr);
        if (stream == nullptr) return fail(AVERROR(ENOMEM));
        const int copied = avcodec_parameters_from_context(stream->codecpar, encoder_);
        if (copied < 0) return fail(copied);
        stream->time_base = kFrameTime;
        stream->avg_frame_rate = kFrameRate;
        stream->sample_aspect_ratio = format_.aspect;
        stream_ = stream;

        const int io = avio_open(&muxer_->pb, url.c_str(), AVIO_FLAG_WRITE);
        if (io < 0) return fail(io);
        AVDictionary* muxing = nullptr;
        if (kind_ == Video::kShare) av_dict_set(&muxing, "movflags", "+faststart", 0);
        const int header = avformat_write_header(muxer_, &muxing);
        av_dict_free(&muxing);
        if (header < 0) return fail(header);

        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (frame_ == nullptr || packet_ == nullptr) return fail(AVERROR(ENOMEM));
        frame_->format = format_.pixels;
        frame_->width = width_;
        frame_->height = height_;
        const int buffer = av_frame_get_buffer(frame_, 0);
        if (buffer < 0) return fail(buffer);

        // Full-range RGB in; for YUV, limited range with the matrix the
        // stream is tagged with. Same size in and out: point sampling takes
        // each subsampled chroma value from one screen pixel, not a blend.
        convert_ = sws_getContext(width_, height_, AV_PIX_FMT_RGB24, width_, height_, format_.pixels,
                                  SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr, nullptr, nullptr);
        if (convert_ == nullptr) return fail("cannot convert RGB to " + std::string(av_get_pix_fmt_name(format_.pixels)));
        if (colour_space >= 0) {
            sws_setColorspaceDetails(convert_, sws_getCoefficients(SWS_CS_DEFAULT), 1,
                                     sws_getCoefficients(colour_space), 0, 0, 1 << 16, 1 << 16);
        }
        return true;
    }

    bool frame(const std::uint8_t* screen) override {
        enlarge(screen);
        const int writable = av_frame_make_writable(frame_);
        if (writable < 0) return fail(writable);
        const std::uint8_t* source[1] = {rgb_.data()};
        const int stride[1] = {width_ * 3};
        sws_scale(convert_, source, stride, 0, height_, frame_->data, frame_->linesize);
        frame_->pts = frames_++;
        return encode(frame_);
    }

    bool finish() override {
        if (!encode(nullptr)) return false;
        const int trailer = av_write_trailer(muxer_);
        if (trailer < 0) return fail(trailer);
        const int closed = avio_closep(&muxer_->pb);
        if (closed < 0) return fail(closed);
        release();
        return to_stdout_ || file_.close(error_);
    }

    bool commit() override { return to_stdout_ || OneFileSink::commit(); }

    void abandon() override {
        release();
        OneFileSink::abandon();
    }

private:
    // Encoder options and colour tags; the swscale colour space for YUV
    // output, or -1 for RGB.
    int set_colours_and_options(AVDictionary** options) {
        switch (kind_) {
        case Video::kMaster:
            // Every frame stands alone and carries checksums: an archive's
            // damaged frame stays one frame. The range coder halves the size
            // that the default Rice coder gives.
            encoder_->gop_size = 1;
            av_dict_set(options, "level", "3", 0);
            av_dict_set(options, "coder", "range_def", 0);
            av_dict_set(options, "slicecrc", "1", 0);
            encoder_->colorspace = AVCOL_SPC_RGB;
            encoder_->color_range = AVCOL_RANGE_JPEG;
            return -1;
        case Video::kShare:
            // CRF 16 keeps the edges of the text sharp. Its peaks go above
            // level 5.0's limit for High profile (31.25 Mbit/s; measured in
            // docs/performance.md), so the stream is level 5.1, with that
            // level's decoder buffer as a cap that CRF 16 never reaches.
            av_dict_set(options, "crf", "16", 0);
            av_dict_set(options, "profile", "high", 0);
            encoder_->level = 51;
            encoder_->rc_max_rate = 62500000;     // bits a second
            encoder_->rc_buffer_size = 78125000;  // bits
            encoder_->colorspace = AVCOL_SPC_BT709;
            encoder_->color_primaries = AVCOL_PRI_BT709;
            encoder_->color_trc = AVCOL_TRC_BT709;
            encoder_->color_range = AVCOL_RANGE_MPEG;
            return SWS_CS_ITU709;
        case Video::kFrames:
            // YUV4MPEG says nothing of the matrix: readers assume BT.601.
            encoder_->color_range = AVCOL_RANGE_MPEG;
            return SWS_CS_ITU601;
        }
        return -1;
    }

    // The screen in RGB at the output size, each pixel repeated into a block.
    void enlarge(const std::uint8_t* screen) {
        const int block_width = width_ / kWidth, block_height = height_ / kHeight;
        const std::size_t row_bytes = static_cast<std::size_t>(width_) * 3;
        for (int y = 0; y < kHeight; ++y) {
            std::uint8_t* row = rgb_.data() + row_bytes * block_height * y;
            std::uint8_t* out = row;
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* colour = rgb_colours_ + 3 * screen[kWidth * y + x];
                for (int i = 0; i < block_width; ++i, out += 3) std::memcpy(out, colour, 3);
            }
            for (int r = 1; r < block_height; ++r) std::memcpy(row + row_bytes * r, row, row_bytes);
        }
    }

    // Sends one frame (nullptr: the end) and writes every packet that comes out.
    bool encode(const AVFrame* picture) {
        int code = avcodec_send_frame(encoder_, picture);
        if (code < 0) return fail(code);
        while ((code = avcodec_receive_packet(encoder_, packet_)) >= 0) {
            av_packet_rescale_ts(packet_, encoder_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            code = av_interleaved_write_frame(muxer_, packet_);
            if (code < 0) return fail(code);
        }
        return code == AVERROR(EAGAIN) || code == AVERROR_EOF || fail(code);
    }

    bool fail(int code) {
        if (to_stdout_ && code == AVERROR(EPIPE)) {
            error_ = "standard output was closed before the capture ended (the program reading it stopped)";
            return false;
        }
        return fail(av_reason(code));
    }
    bool fail(const std::string& reason) {
        error_ = "cannot write " + (to_stdout_ ? std::string("to standard output") : path_) + ": " + reason;
        return false;
    }

    void release() {
        sws_freeContext(convert_);
        convert_ = nullptr;
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&encoder_);
        if (muxer_ != nullptr) {
            avio_closep(&muxer_->pb);
            avformat_free_context(muxer_);
            muxer_ = nullptr;
        }
        stream_ = nullptr;
    }

    std::string path_;
    Video kind_;
    Format format_;
    int width_, height_;
    bool to_stdout_;
    std::uint8_t rgb_colours_[256 * 3] = {};
    std::vector<std::uint8_t> rgb_;
    AVFormatContext* muxer_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVStream* stream_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* convert_ = nullptr;
    std::int64_t frames_ = 0;
};

}  // namespace

std::unique_ptr<Sink> make_video_sink(const std::string& path, Video kind, int scale) {
    return std::make_unique<VideoSink>(path, kind, scale);
}

}  // namespace capture
