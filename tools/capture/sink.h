// tools/capture/sink.h - where captured screens go.
//
// A sink receives the colour table once, then each captured screen (64000
// palette indices, row 0 first). It writes into temporary files beside the
// output; finish() writes what is left and closes them, and commit() only
// renames them into place, so that a capture that fails or is interrupted
// at any point, in commit() too, leaves no half-written file behind:
// abandon() removes whatever was written, in place already or not. A sink
// destroyed without commit() leaves nothing either.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/types.h"
#include "platform/shared/colour_level.h"
#include "platform/shared/frame_clock.h"
#include "terminal/ans_art.h"
#include "tools/shared/files.h"

namespace capture {

class Sink {
public:
    virtual ~Sink() = default;
    // `colours`: 256 entries of red, green, blue as 6-bit levels.
    virtual bool begin(const std::uint8_t* colours, std::uint32_t frame_count) = 0;
    virtual bool frame(const std::uint8_t* screen) = 0;
    // Whether frame() takes the relief alone (terminal/relief.h: the screen
    // without its page) in place of the screen: a picture that writes the
    // page itself.
    virtual bool wants_relief() const { return false; }
    // After the last frame: the rest of the output, every file closed.
    virtual bool finish() = 0;
    // After finish(): the files renamed into place, nothing more written.
    virtual bool commit() = 0;
    virtual void abandon() = 0;
    // What went wrong, for the one-line error message.
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

// A sink of one file, `file_`, that its begin() opens and its finish()
// closes: commit() puts it in place, abandon() removes it, in place
// already or not.
class OneFileSink : public Sink {
public:
    bool commit() override {
        files::PendingFile* files[] = {&file_};
        return placement_.put(files, error_);
    }
    void abandon() override {
        placement_.undo();
        file_.discard();
    }

protected:
    files::PendingFile file_;

private:
    files::Placement placement_;
};

std::unique_ptr<Sink> make_raw_sink(const std::string& path);
std::unique_ptr<Sink> make_png_sink(const std::string& path);
// `every_frame`: store every frame, with delays of 1 and 2 hundredths of a
// second; otherwise every other frame, with delays that keep the intro's
// speed in players that slow down shorter delays.
std::unique_ptr<Sink> make_gif_sink(const std::string& path, bool every_frame);

// ANSI art for an 80 x 25 code page 437 screen with a SAUCE record: each
// frame drawn over the one before.
std::unique_ptr<Sink> make_ans_sink(const std::string& path, terminal::AnsOptions options);

enum class Video {
    kMaster,  // .mkv: FFV1, lossless RGB, 320 x 200
    kShare,   // .mp4: H.264, yuv420p, 1600 x 1200 times `scale`
    kFrames,  // .y4m, or "-" for standard output: YUV4MPEG 4:4:4, 320 x 200
};
std::unique_ptr<Sink> make_video_sink(const std::string& path, Video kind, int scale);

// The 320 x 200 mode's refresh (frame_clock.h), frames a second as a fraction
// of ints for the encoders: the dot clock over the dots of one frame.
inline constexpr int kDotClock = static_cast<int>(frame_clock::kDotClock);
inline constexpr int kDotsPerFrame = static_cast<int>(frame_clock::kClocksPerFrame);

using hosted::scale_level;
using intro::kHeight;
using intro::kPixels;
using intro::kWidth;

}  // namespace capture
