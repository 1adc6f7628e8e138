// tools/capture/sink.h - where captured screens go.
//
// A sink receives the colour table once, then each captured screen (64000
// palette indices, row 0 first). It writes into temporary files beside the
// output and only renames them into place in commit(), so that a failed or
// interrupted capture leaves no half-written file behind: abandon() removes
// whatever was written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/types.h"
#include "platform/shared/colour_level.h"

namespace capture {

class Sink {
public:
    virtual ~Sink() = default;
    // `colours`: 256 entries of red, green, blue as 6-bit levels.
    virtual bool begin(const std::uint8_t* colours, std::uint32_t frame_count) = 0;
    virtual bool frame(const std::uint8_t* screen) = 0;
    virtual bool commit() = 0;
    virtual void abandon() = 0;
    // What went wrong, for the one-line error message.
    const std::string& error() const { return error_; }

protected:
    std::string error_;
};

std::unique_ptr<Sink> make_raw_sink(const std::string& path);
std::unique_ptr<Sink> make_png_sink(const std::string& path);
std::unique_ptr<Sink> make_gif_sink(const std::string& path);

using hosted::scale_level;
using intro::kHeight;
using intro::kPixels;
using intro::kWidth;

}  // namespace capture
