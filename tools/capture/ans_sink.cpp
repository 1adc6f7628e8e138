// ANSI art (terminal/ans_art.h): the text rendition of each frame, an
// ANSImation after the first, and its SAUCE record, dated from
// SOURCE_DATE_EPOCH when set, else today, in UTC.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "driver/intro.h"
#include "platform/shared/plain_text.h"
#include "terminal/ans_art.h"
#include "tools/shared/files.h"
#include "tools/capture/sink.h"

namespace capture {
namespace {

// The SAUCE date: SOURCE_DATE_EPOCH (whole seconds since 1970) for a build
// that must give the same bytes, else the time now; in UTC.
std::string sauce_date() {
    std::time_t t = std::time(nullptr);
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr && *epoch != 0) {
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(epoch, &end, 10);
        if (errno == 0 && *end == 0 && v >= 0 && v < 253402300800LL) t = static_cast<std::time_t>(v);
    }
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%04d%02d%02d", (tm.tm_year + 1900) % 10000, tm.tm_mon + 1, tm.tm_mday);
    return text;
}

class AnsSink final : public OneFileSink {
public:
    AnsSink(std::string path, terminal::AnsOptions options) : path_(std::move(path)), options_(options) {}

    bool begin(const std::uint8_t* colours, std::uint32_t) override {
        art_.begin(colours, options_, out_);
        return file_.open(path_, error_);
    }

    // `screen` is the relief alone (wants_relief); the page is the one
    // the frame loop presents.
    bool frame(const std::uint8_t* screen) override {
        art_.frame(screen, intro::frame_state().page, out_);
        return write_out();
    }

    bool wants_relief() const override { return true; }

    bool finish() override {
        art_.finish(sauce_date(), out_);
        return write_out() && file_.close(error_);
    }

private:
    bool write_out() {
        if (!out_.empty() && std::fwrite(out_.data(), 1, out_.size(), file_.stream()) != out_.size()) {
            error_ = "cannot write " + plain_text::of(path_) + ": " + std::strerror(errno);
            return false;
        }
        out_.clear();
        return true;
    }

    std::string path_;
    terminal::AnsOptions options_;
    terminal::AnsArt art_;
    std::string out_;
};

}  // namespace

std::unique_ptr<Sink> make_ans_sink(const std::string& path, terminal::AnsOptions options) {
    return std::make_unique<AnsSink>(path, options);
}

}  // namespace capture
