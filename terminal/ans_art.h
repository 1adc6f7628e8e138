// terminal/ans_art.h - ANSI art: the bytes of an .ans file of the intro.
//
// The text rendition (text_picture.h) of each frame for an 80 x 25 code
// page 437 screen in the 16 colours, as a caller of the door sees it. The
// first frame clears the screen and draws every cell; each later one draws
// only the cells that changed since the one before (an ANSImation). A SAUCE
// record ends the file:
//
//   offset  size  field
//        0     5  "SAUCE"          the record's mark
//        5     2  "00"             its version
//        7    35  title            the board's name, code page 437, blanks after
//       42    20  author           the first sysop's handle
//       62    20  group            the first sysop's group
//       82     8  date             CCYYMMDD, as the writer is given it
//       90     4  file size        the bytes before the end-of-file mark (0x1A), little-endian
//       94     1  data type        1, character
//       95     1  file type        1, ANSi
//       96     2  columns          80
//       98     2  rows             25
//      100     4  (not used)       0
//      104     1  comments         0
//      105     1  flags            bit 0 iCE colours (the blink bit gives the 16
//                                  backgrounds), bits 1-2 01: an 8-pixel font
//      106    22  font             "IBM VGA", zeros after
//
// The capture tool writes it to a file, the designer page into a download;
// both hand it the same frames and get the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "terminal/printer.h"

namespace terminal {

struct AnsOptions {
    bool page = true;   // the page's lines as text; false: the relief alone
    bool ice = false;   // iCE colours: 16 backgrounds, the blink bit as bright
};

// Appends the file's bytes to `out`, part by part; the caller may take
// `out` away (write it, clear it) between the calls.
class AnsArt {
public:
    // `levels`: 256 entries of red, green, blue as 6-bit levels.
    void begin(const std::uint8_t* levels, AnsOptions options, std::string& out);
    // One frame: `relief` is the relief alone (relief.h), `page` the page
    // the frame carries (1 or 2; the board's records as they stand now).
    void frame(const std::uint8_t* relief, int page, std::string& out);
    // The end of the drawing and the SAUCE record, its title, author and
    // group from the board's records; `date` is "CCYYMMDD".
    void finish(const std::string& date, std::string& out);

private:
    AnsOptions options_;
    std::uint32_t rgb_[256] = {};
    CellScreen cells_;
    std::size_t size_ = 0;  // bytes appended before the one being made
};

}  // namespace terminal
