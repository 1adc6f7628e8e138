/*
 * Builds an ANSI art file piece by piece at the end of the caller's string: begin clears the
 * screen, frame prints one picture's changed cells, and finish adds the SAUCE record. begin has to
 * come first, as it sets the options, colours and cell layout that frame draws with. size_ carries
 * the count of drawing bytes across the calls until finish writes it into the record.
 */
#include "terminal/ans_art.h"

#include <span>

#include "platform/shared/colour_level.h"
#include "terminal/text_picture.h"
#include "text/board_fields.h"
#include "text/pages.h"

namespace terminal {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// A SAUCE text field: the codes, a PC symbol of codes 1 to 31 or 127 (a
// control byte to software that reads the record) as '?', as the frames
// send them; blanks after.
void put_field(std::string& out, std::span<const std::uint8_t> codes, std::size_t width) {
    // Stops at the shorter of the two lengths, so width - n below cannot wrap.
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

}  // namespace

void AnsArt::begin(const std::uint8_t* levels, AnsOptions options, std::string& out) {
    options_ = options;
    for (int i = 0; i < 256; ++i) {
        rgb_[i] = static_cast<std::uint32_t>(hosted::scale_level(levels[3 * i])) << 16 |
                  static_cast<std::uint32_t>(hosted::scale_level(levels[3 * i + 1])) << 8 |
                  hosted::scale_level(levels[3 * i + 2]);
    }
    cells_.start(fit_picture(kColumns, kRows), Colours::ansi_16, Charset::cp437);
    // Only the growth of `out` counts, since it may already hold other bytes or have been emptied
    // between calls.
    const std::size_t before = out.size();
    out += "\x1b[0m\x1b[2J";
    size_ = out.size() - before;
}

void AnsArt::frame(const std::uint8_t* relief, int page, std::string& out) {
    const intro::TextPage text = options_.page ? intro::text_page(page) : intro::TextPage{nullptr, 0};
    make_text_cells(relief, rgb_, text, cells_.layout, cells_.colours, cells_.next.data(),
                    {Palette16::vga, options_.ice});
    const std::size_t before = out.size();
    cells_.print(out);
    size_ += out.size() - before;
}

void AnsArt::finish(const std::string& date, std::string& out) {
    const std::size_t before = out.size();
    out += "\x1b[0m";
    // Counts the final reset but not the 1Ah or the record after it.
    const std::size_t content = size_ + (out.size() - before);
    out += '\x1a';
    out += "SAUCE00";
    put_field(out, trimmed(intro::Field::name), 35);
    put_field(out, trimmed(intro::Field::sysop_1_handle), 20);
    put_field(out, trimmed(intro::Field::sysop_1_group), 20);
    // Cut or filled to 8 bytes, so the fields behind it keep their offsets.
    std::string eight = date.substr(0, 8);
    eight.resize(8, ' ');
    out += eight;
    put_little(out, static_cast<std::uint32_t>(content), 4);
    out += '\x01';  // character
    out += '\x01';  // ANSi
    put_little(out, kColumns, 2);
    put_little(out, kRows, 2);
    put_little(out, 0, 4);
    out += '\x00';  // no comments
    out += static_cast<char>(0x02 | (options_.ice ? 0x01 : 0x00));  // an 8-pixel font; iCE colours
    static constexpr char kFont[22] = "IBM VGA";
    // Appended by array size, not as a C string: 7 letters and 15 zeros fill the 22 bytes.
    out.append(kFont, sizeof kFont);
}

}  // namespace terminal
