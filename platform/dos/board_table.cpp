// The marked table of BBSINTRO.COM's board fields (platform/dos/board_table.h):
// pointers into the page records, resolved by the linker.
#include "platform/dos/board_table.h"

#include "text/board_fields.h"
#include "text/pages.h"

namespace {

struct Field {
    const std::uint8_t* address;
    std::uint8_t width;
    std::uint8_t centred;
    std::uint8_t zero[2];
};

struct Table {
    char marker[8];
    std::uint16_t format;
    std::uint16_t count;
    char version[16];
    Field fields[intro::kBoardFieldCount];
};

static_assert(sizeof(void*) == 4 && sizeof(Field) == dos_board::kFieldBytes);
static_assert(sizeof(Table) == dos_board::kHeaderBytes + intro::kBoardFieldCount * dos_board::kFieldBytes);

constexpr Table make_table() {
    Table t{};
    for (int i = 0; i < 8; ++i) t.marker[i] = dos_board::kMarker[i];
    t.format = dos_board::kBoardTableFormat;
    t.count = intro::kBoardFieldCount;
    constexpr char version[] = INTRO_VERSION;
    static_assert(sizeof version <= sizeof t.version);
    for (unsigned i = 0; i < sizeof version; ++i) t.version[i] = version[i];
    for (int f = 0; f < intro::kBoardFieldCount; ++f) {
        const intro::BoardField& field = intro::kBoardFields[f];
        intro::TextLine& line =
            field.page == 2 ? intro::page_records.page2[field.record] : intro::page_records.page1[field.record];
        t.fields[f] = {&line.bytes[2 + field.start], field.width, field.centred ? std::uint8_t{1} : std::uint8_t{0}, {}};
    }
    return t;
}

// Nothing in the program reads it: kept by its attributes.
[[gnu::used, gnu::retain]] constexpr Table kBoardTable = make_table();

}  // namespace
