// ANSI art: the text rendition (terminal/text_picture.h) of each frame for
// an 80 x 25 code page 437 screen in the 16 colours, as a caller of the door
// sees it. The first frame clears the screen and draws every cell; each
// later one draws only the cells that changed since the one before (an
// ANSImation). A SAUCE record ends the file:
//
//   offset  size  field
//        0     5  "SAUCE"          the record's mark
//        5     2  "00"             its version
//        7    35  title            the board's name, code page 437, blanks after
//       42    20  author           the first sysop's handle
//       62    20  group            the first sysop's group
//       82     8  date             CCYYMMDD (SOURCE_DATE_EPOCH when set, else today, UTC)
//       90     4  file size        the bytes before the end-of-file mark (0x1A), little-endian
//       94     1  data type        1, character
//       95     1  file type        1, ANSi
//       96     2  columns          80
//       98     2  rows             25
//      100     4  (not used)       0
//      104     1  comments         0
//      105     1  flags            bit 0 iCE colours (--ice: the blink bit gives the 16
//                                  backgrounds), bits 1-2 01: an 8-pixel font
//      106    22  font             "IBM VGA", zeros after
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "terminal/text_picture.h"
#include "text/board_fields.h"
#include "platform/shared/plain_text.h"
#include "text/pages.h"
#include "tools/shared/files.h"
#include "tools/capture/sink.h"

namespace capture {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr std::size_t kSauceSize = 128;

// A SAUCE text field: the codes, a PC symbol of codes 1 to 31 or 127 (a
// control byte to software that reads the record) as '?', as the frames
// send them; blanks after.
void put_field(std::string& out, std::span<const std::uint8_t> codes, std::size_t width) {
    std::size_t n = 0;
    for (; n < codes.size() && n < width; ++n) {
        out += codes[n] < 0x20 || codes[n] == 0x7F ? '?' : static_cast<char>(codes[n]);
    }
    out.append(width - n, ' ');
}

// A board entry without the blanks that fill its field.
std::span<const std::uint8_t> trimmed(intro::Field field) {
    std::span<const std::uint8_t> codes = intro::board_entry(field);
    while (!codes.empty() && codes.front() == ' ') codes = codes.subspan(1);
    while (!codes.empty() && codes.back() == ' ') codes = codes.first(codes.size() - 1);
    return codes;
}

void put_little(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}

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
    AnsSink(std::string path, AnsOptions options) : path_(std::move(path)), options_(options) {}

    bool begin(const std::uint8_t* colours, std::uint32_t) override {
        for (int i = 0; i < 256; ++i) {
            rgb_[i] = static_cast<std::uint32_t>(scale_level(colours[3 * i])) << 16 |
                      static_cast<std::uint32_t>(scale_level(colours[3 * i + 1])) << 8 |
                      scale_level(colours[3 * i + 2]);
        }
        cells_.start(terminal::fit_picture(kColumns, kRows), terminal::Colours::ansi_16, terminal::Charset::cp437);
        out_ = "\x1b[0m\x1b[2J";
        return file_.open(path_, error_);
    }

    // `screen` is the relief alone (wants_relief); the page is the one
    // the frame loop presents.
    bool frame(const std::uint8_t* screen) override {
        const intro::TextPage page =
            options_.page ? intro::text_page(intro::frame_state().page) : intro::TextPage{nullptr, 0};
        terminal::make_text_cells(screen, rgb_, page, cells_.layout, cells_.colours, cells_.next.data(),
                                  {terminal::Palette16::vga, options_.ice});
        cells_.print(out_);
        return write_out();
    }

    bool wants_relief() const override { return true; }

    bool finish() override {
        out_ += "\x1b[0m";
        const std::size_t content = size_ + out_.size();
        out_ += '\x1a';
        out_ += "SAUCE00";
        put_field(out_, trimmed(intro::Field::name), 35);
        put_field(out_, trimmed(intro::Field::sysop_1_handle), 20);
        put_field(out_, trimmed(intro::Field::sysop_1_group), 20);
        out_ += sauce_date();
        put_little(out_, static_cast<std::uint32_t>(content), 4);
        out_ += '\x01';  // character
        out_ += '\x01';  // ANSi
        put_little(out_, kColumns, 2);
        put_little(out_, kRows, 2);
        put_little(out_, 0, 4);
        out_ += '\x00';  // no comments
        out_ += static_cast<char>(0x02 | (options_.ice ? 0x01 : 0x00));  // an 8-pixel font; iCE colours
        static constexpr char kFont[22] = "IBM VGA";
        out_.append(kFont, sizeof kFont);
        return write_out() && file_.close(error_);
    }

private:
    bool write_out() {
        if (!out_.empty() && std::fwrite(out_.data(), 1, out_.size(), file_.stream()) != out_.size()) {
            error_ = "cannot write " + plain_text::of(path_) + ": " + std::strerror(errno);
            return false;
        }
        size_ += out_.size();
        out_.clear();
        return true;
    }

    std::string path_;
    AnsOptions options_;
    std::uint32_t rgb_[256] = {};
    terminal::CellScreen cells_;
    std::string out_;
    std::size_t size_ = 0;  // bytes written before the SAUCE record
};

}  // namespace

std::unique_ptr<Sink> make_ans_sink(const std::string& path, AnsOptions options) {
    return std::make_unique<AnsSink>(path, options);
}

}  // namespace capture
