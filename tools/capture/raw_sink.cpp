// Raw screens: 64000 bytes per frame, back to back.
#include <cerrno>
#include <cstring>

#include "platform/shared/plain_text.h"
#include "tools/shared/files.h"
#include "tools/capture/sink.h"

namespace capture {
namespace {

class RawSink final : public OneFileSink {
public:
    explicit RawSink(std::string path) : path_(std::move(path)) {}
    bool begin(const std::uint8_t*, std::uint32_t) override { return file_.open(path_, error_); }
    bool frame(const std::uint8_t* screen) override {
        if (std::fwrite(screen, 1, kPixels, file_.stream()) == kPixels) return true;
        error_ = "cannot write " + plain_text::of(path_) + ": " + std::strerror(errno);
        return false;
    }
    bool finish() override { return file_.close(error_); }

private:
    std::string path_;
};

}  // namespace

std::unique_ptr<Sink> make_raw_sink(const std::string& path) {
    return std::make_unique<RawSink>(path);
}

}  // namespace capture
