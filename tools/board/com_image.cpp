#include "tools/board/com_image.h"

#include <algorithm>
#include <cstring>

#include "platform/dos/board_table.h"

namespace board_tool {
namespace {

std::uint32_t little(const std::uint8_t* p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

constexpr char kUseOurs[] = "; use the BBSINTRO.COM built with this bbs-intro-board (" INTRO_VERSION ")";

}  // namespace

std::string too_large(const std::string& template_name, unsigned long long size) {
    return template_name + ": " + std::to_string(size) + " bytes, too large for a .COM program" + kUseOurs;
}

bool fill_com(const std::vector<std::uint8_t>& image, const std::string& template_name,
              const board_file::Board& board, std::vector<std::uint8_t>& out, std::string& error) {
    const std::string us = kUseOurs;
    if (image.size() > kMaxComBytes) {
        error = too_large(template_name, image.size());
        return false;
    }
    const auto marker_end = dos_board::kMarker + sizeof dos_board::kMarker;
    const auto at = std::search(image.begin(), image.end(), dos_board::kMarker, marker_end);
    if (at == image.end() || std::search(at + 1, image.end(), dos_board::kMarker, marker_end) != image.end()) {
        error = template_name + ": not a BBSINTRO.COM that holds a board table (" +
                (at == image.end() ? "no marker" : "more than one marker") + ")" + us;
        return false;
    }
    const std::size_t table = static_cast<std::size_t>(at - image.begin());
    const std::size_t size = dos_board::kHeaderBytes + intro::kBoardFieldCount * dos_board::kFieldBytes;
    if (image.size() - table < static_cast<std::size_t>(dos_board::kHeaderBytes)) {
        error = template_name + ": its board table is cut short" + us;
        return false;
    }
    const std::uint8_t* header = image.data() + table;
    const std::uint32_t format = little(header + 8, 2);
    if (format != dos_board::kBoardTableFormat) {
        error = template_name + ": its board table is of format " + std::to_string(format) + ", this tool knows " +
                std::to_string(dos_board::kBoardTableFormat) + us;
        return false;
    }
    const std::string version(reinterpret_cast<const char*>(header + 12),
                              strnlen(reinterpret_cast<const char*>(header + 12), 16));
    if (version != INTRO_VERSION) {
        error = template_name + ": it is BBSINTRO.COM version " + (version.empty() ? "(none)" : version) +
                ", not this tool's" + us;
        return false;
    }
    if (little(header + 10, 2) != intro::kBoardFieldCount || image.size() - table < size) {
        error = template_name + ": its board table does not hold this tool's " +
                std::to_string(intro::kBoardFieldCount) + " fields" + us;
        return false;
    }
    out = image;
    for (int f = 0; f < intro::kBoardFieldCount; ++f) {
        const intro::BoardField& field = intro::kBoardFields[f];
        const std::uint8_t* entry = header + dos_board::kHeaderBytes + f * dos_board::kFieldBytes;
        const std::uint32_t address = little(entry, 4);
        if (entry[4] != field.width || entry[5] != (field.centred ? 1 : 0) || address < dos_board::kLoadOffset ||
            address - dos_board::kLoadOffset + field.width > image.size()) {
            error = template_name + ": its board table does not match this tool's field " + field.key + us;
            return false;
        }
        const board_file::Entry& e = board.fields[f];
        if (e.given) intro::lay_out_field(out.data() + (address - dos_board::kLoadOffset), field, e.codes, e.length);
    }
    return true;
}

}  // namespace board_tool
