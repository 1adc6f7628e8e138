// The video sink of a capture tool built without FFmpeg's libraries: it
// refuses every video name in the tool's one line, before anything is
// written. The build that valgrind checks uses it (tests/reliability), so
// that no library of FFmpeg's, nor any it loads, runs under valgrind; the
// video paths are checked under the sanitizers instead.
#include "tools/capture/sink.h"

namespace capture {
namespace {

class NoVideoSink final : public Sink {
public:
    bool begin(const std::uint8_t*, std::uint32_t) override {
        error_ = "this build writes no video (it has no FFmpeg libraries): use a .raw, .png or .gif name";
        return false;
    }
    bool frame(const std::uint8_t*) override { return false; }
    bool finish() override { return false; }
    bool commit() override { return false; }
    void abandon() override {}
};

}  // namespace

std::unique_ptr<Sink> make_video_sink(const std::string&, Video, int) {
    return std::make_unique<NoVideoSink>();
}

}  // namespace capture
