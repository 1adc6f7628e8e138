// Indexed PNG pictures through libpng: one file, or name-0001.png ... when
// more than one frame is captured.
#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/shared/plain_text.h"
#include "tools/shared/files.h"
#include "tools/capture/sink.h"

namespace capture {
namespace {

using files::numbered_path;
using files::PendingFile;
using files::Placement;

// Where libpng's output goes, and what stopped it: the system's reason for a
// failed write, or libpng's own message.
struct Output {
    std::FILE* file;
    int write_errno = 0;
    const char* message = nullptr;
};

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Output*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, out->file) != length) {
        out->write_errno = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

void flush_bytes(png_structp png) { std::fflush(static_cast<Output*>(png_get_io_ptr(png))->file); }

// Errors end up in the one line main() prints, not on standard error.
void on_error(png_structp png, png_const_charp message) {
    static_cast<Output*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Writes the PNG; on failure returns why.
std::string write_png(std::FILE* file, const png_color* palette, const std::uint8_t* screen) {
    Output out{file};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, on_error, on_warning);
    if (png == nullptr) return "PNG encoding failed (out of memory)";
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (out.write_errno != 0) return std::strerror(out.write_errno);
        return std::string("PNG encoding failed (") + (out.message != nullptr ? out.message : "out of memory") + ")";
    }
    png_set_write_fn(png, &out, write_bytes, flush_bytes);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y) png_write_row(png, screen + kWidth * y);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return {};
}

class PngSink final : public Sink {
public:
    explicit PngSink(std::string path) : path_(std::move(path)) {}

    bool begin(const std::uint8_t* colours, std::uint32_t frame_count) override {
        // Scaled once here, not for every file.
        for (int e = 0; e < 256; ++e) {
            palette_[e].red = scale_level(colours[3 * e]);
            palette_[e].green = scale_level(colours[3 * e + 1]);
            palette_[e].blue = scale_level(colours[3 * e + 2]);
        }
        numbered_ = frame_count > 1;
        count_ = frame_count;
        return true;
    }

    bool frame(const std::uint8_t* screen) override {
        const std::string name = numbered_ ? numbered_path(path_, files_.size() + 1, count_) : path_;
        files_.push_back(std::make_unique<PendingFile>());
        PendingFile& file = *files_.back();
        if (!file.open(name, error_)) return false;
        const std::string failure = write_png(file.stream(), palette_, screen);
        if (!failure.empty()) {
            error_ = "cannot write " + plain_text::of(name) + ": " + failure;
            return false;
        }
        return file.close(error_);
    }

    bool finish() override { return true; }  // each file is closed once written

    bool commit() override {
        std::vector<PendingFile*> files;
        for (auto& file : files_) files.push_back(file.get());
        return placement_.put(files, error_);
    }

    void abandon() override {
        placement_.undo();
        files_.clear();
    }

private:
    std::string path_;
    png_color palette_[256] = {};
    bool numbered_ = false;
    std::uint32_t count_ = 0;
    std::vector<std::unique_ptr<PendingFile>> files_;
    Placement placement_;
};

}  // namespace

std::unique_ptr<Sink> make_png_sink(const std::string& path) {
    return std::make_unique<PngSink>(path);
}

}  // namespace capture
