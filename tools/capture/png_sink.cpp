// Indexed PNG pictures through libpng: one file, or name-0001.png ... when
// more than one frame is captured.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "tools/capture/files.h"
#include "tools/capture/sink.h"

namespace capture {
namespace {

bool write_png(std::FILE* out, const png_color* palette, const std::uint8_t* screen) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y) png_write_row(png, screen + kWidth * y);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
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
        return true;
    }

    bool frame(const std::uint8_t* screen) override {
        const std::string name = numbered_ ? numbered_name(files_.size() + 1) : path_;
        files_.push_back(std::make_unique<PendingFile>());
        PendingFile& file = *files_.back();
        if (!file.open(name, error_)) return false;
        if (!write_png(file.stream(), palette_, screen)) {
            error_ = "cannot write " + name + ": PNG encoding failed";
            return false;
        }
        return file.close(error_);
    }

    bool commit() override {
        for (auto& file : files_) {
            if (!file->commit(error_)) return false;
        }
        return true;
    }

    void abandon() override { files_.clear(); }

private:
    std::string numbered_name(std::size_t n) const {
        char number[16];
        std::snprintf(number, sizeof number, "-%04zu", n);
        return path_.substr(0, path_.size() - 4) + number + ".png";
    }

    std::string path_;
    png_color palette_[256] = {};
    bool numbered_ = false;
    std::vector<std::unique_ptr<PendingFile>> files_;
};

}  // namespace

std::unique_ptr<Sink> make_png_sink(const std::string& path) {
    return std::make_unique<PngSink>(path);
}

}  // namespace capture
