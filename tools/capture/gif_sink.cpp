// One looping animated GIF through giflib: the colour table as the global
// palette, each stored frame kept as the rectangle that changed since the one
// before (the whole screen first), left in place for the next one.
//
// Browsers and chat programs show a delay under 2 hundredths of a second as
// 10, so by default every other frame is stored, each shown from the first
// hundredth at or after the moment it is due: delays of 3, 3, 3, 3, 3, 3, 2,
// ... that keep the intro's own speed. With every frame stored, delays
// alternate 1 and 2, the nearest GIF comes to 70 frames a second.
#include <gif_lib.h>

#include <cerrno>
#include <cstring>

#include "platform/shared/plain_text.h"
#include "tools/shared/files.h"
#include "tools/capture/sink.h"

namespace capture {
namespace {

int write_to_file(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(bytes, 1, static_cast<std::size_t>(length), out));
}

struct Rect {
    int left, top, width, height;
};

// The smallest rectangle holding every pixel that differs; 1 x 1 at the
// origin when none does, since every frame needs an image of its own.
Rect changed(const std::uint8_t* before, const std::uint8_t* after) {
    int left = kWidth, right = -1, top = kHeight, bottom = -1;
    for (int y = 0; y < kHeight; ++y) {
        const std::uint8_t* a = before + kWidth * y;
        const std::uint8_t* b = after + kWidth * y;
        if (std::memcmp(a, b, kWidth) == 0) continue;
        if (top == kHeight) top = y;
        bottom = y;
        int x = 0;
        while (a[x] == b[x]) ++x;
        if (x < left) left = x;
        x = 319;
        while (a[x] == b[x]) --x;
        if (x > right) right = x;
    }
    if (bottom < 0) return {0, 0, 1, 1};
    return {left, top, right - left + 1, bottom - top + 1};
}

// When stored frame `n` (0, 1, ...) of every other frame is shown, in
// hundredths of a second from the start: the first hundredth at or after
// n x 2 frame times.
std::int64_t every_other_frame_shown_at(std::int64_t n) {
    return (n * 2 * 100 * kDotsPerFrame + kDotClock - 1) / kDotClock;
}

class GifSink final : public OneFileSink {
public:
    GifSink(std::string path, bool every_frame) : path_(std::move(path)), every_frame_(every_frame) {}
    ~GifSink() override { close_gif(); }

    bool begin(const std::uint8_t* colours, std::uint32_t) override {
        if (!file_.open(path_, error_)) return false;
        int code = 0;
        gif_ = EGifOpen(file_.stream(), write_to_file, &code);
        if (gif_ == nullptr) return fail(code);
        EGifSetGifVersion(gif_, true);

        GifColorType palette[256];
        for (int e = 0; e < 256; ++e) {
            palette[e].Red = scale_level(colours[3 * e]);
            palette[e].Green = scale_level(colours[3 * e + 1]);
            palette[e].Blue = scale_level(colours[3 * e + 2]);
        }
        ColorMapObject* map = GifMakeMapObject(256, palette);
        if (map == nullptr) return fail(E_GIF_ERR_NOT_ENOUGH_MEM);
        const int described = EGifPutScreenDesc(gif_, kWidth, kHeight, 8, 0, map);
        GifFreeMapObject(map);
        if (described == GIF_ERROR) return fail(gif_->Error);

        // Loop for ever.
        static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const GifByteType kLoop[] = {1, 0, 0};
        if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof kApplication, kApplication) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
            return fail(gif_->Error);
        }
        return true;
    }

    bool frame(const std::uint8_t* screen) override {
        if (!every_frame_ && seen_++ % 2 != 0) return true;
        const Rect r = frames_ == 0 ? Rect{0, 0, kWidth, kHeight} : changed(previous_, screen);

        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = every_frame_ ? (frames_ % 2 == 0 ? 1 : 2)
                                         : static_cast<int>(every_other_frame_shown_at(frames_ + 1) -
                                                            every_other_frame_shown_at(frames_));
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR ||
            EGifPutImageDesc(gif_, r.left, r.top, r.width, r.height, false, nullptr) == GIF_ERROR) {
            return fail(gif_->Error);
        }
        for (int y = r.top; y < r.top + r.height; ++y) {
            // giflib takes rows as writable, though it only reads them.
            std::memcpy(row_, screen + kWidth * y + r.left, static_cast<std::size_t>(r.width));
            if (EGifPutLine(gif_, row_, r.width) == GIF_ERROR) return fail(gif_->Error);
        }
        std::memcpy(previous_, screen, sizeof previous_);
        ++frames_;
        return true;
    }

    bool finish() override {
        int code = 0;
        const bool closed = EGifCloseFile(gif_, &code) != GIF_ERROR;
        gif_ = nullptr;
        if (!closed) return fail(code);
        return file_.close(error_);
    }

    void abandon() override {
        close_gif();
        OneFileSink::abandon();
    }

private:
    void close_gif() {
        if (gif_ != nullptr) EGifCloseFile(gif_, nullptr);
        gif_ = nullptr;
    }

    bool fail(int code) {
        // A failed write shows first as the stream's error: say that.
        const int saved = errno;
        const char* reason = std::ferror(file_.stream()) != 0 ? std::strerror(saved) : GifErrorString(code);
        error_ = "cannot write " + plain_text::of(path_) + ": " + (reason != nullptr ? reason : "GIF encoding failed");
        return false;
    }

    std::string path_;
    bool every_frame_;
    GifFileType* gif_ = nullptr;
    std::uint32_t seen_ = 0;    // frames given
    std::uint32_t frames_ = 0;  // frames stored
    std::uint8_t previous_[kPixels] = {};
    GifByteType row_[kWidth] = {};
};

}  // namespace

std::unique_ptr<Sink> make_gif_sink(const std::string& path, bool every_frame) {
    return std::make_unique<GifSink>(path, every_frame);
}

}  // namespace capture
