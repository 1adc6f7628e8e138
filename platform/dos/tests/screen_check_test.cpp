// The screenshot checker must accept the intro's screens, torn between two
// consecutive frames, and a ROM font that draws some characters differently,
// and refuse anything else.
#include "platform/dos/tests/screen_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "driver/intro.h"
#include "platform/headless/headless.h"
#include "platform/shared/host_font.h"
#include "relief/render_relief.h"
#include "text/glyph_cells.h"
#include "text/pages.h"

namespace {

using Frame = std::vector<std::uint8_t>;

constexpr int kFrames = 5;

// The headless host's screens of frames 1 to kFrames.
const std::vector<Frame>& frames() {
    static const std::vector<Frame> all = [] {
        static std::vector<Frame> out;
        headless::Script script;
        script.on_frame = [](std::uint32_t n, const std::uint8_t* display, void*) {
            out.emplace_back(display, display + 64000);
            if (n == kFrames) headless::press_key();
        };
        headless::run(script);
        return out;
    }();
    return all;
}

// Frame n's screen drawn again from the tables with another font: the
// picture a machine with that ROM font shows.
Frame frame_with_font(int n, const std::uint8_t* font) {
    frames();  // the tables are built by the run
    static intro::GlyphCells cells;
    static intro::FrameBuffer buffer;
    intro::expand_font(cells, font);
    const int index = 3 * (n - 1) % 360;
    intro::render_relief(buffer, intro::height_map(), intro::light_map(), intro::light_path(1).entries[index],
                         intro::light_path(2).entries[index]);
    intro::draw_page(buffer, cells, intro::page_for(static_cast<std::uint8_t>(n)));
    Frame screen(64000, 0);
    std::memcpy(screen.data() + 320, buffer.pixels + 640, 198 * 320);
    return screen;
}

dos_check::Verdict check(const dos_check::Screen& shot) {
    dos_check::Matcher m(shot);
    for (const Frame& f : frames()) m.add_frame(f.data());
    return m.verdict();
}

dos_check::Verdict check(const Frame& shot) { return check(dos_check::screen_of(shot.data())); }

// A display that shows every row on two scan lines, changing from frame
// `top` to frame `bottom` at scan line `split`.
dos_check::Screen doubled(const Frame& top, const Frame& bottom, int split) {
    const dos_check::Screen a = dos_check::screen_of(top.data()), b = dos_check::screen_of(bottom.data());
    dos_check::Screen out;
    out.scale = 2;
    out.levels = std::vector<std::uint8_t>(3 * 320 * 400);
    for (int line = 0; line < 400; ++line) {
        const auto& from = line < split ? a : b;
        std::copy_n(&from.levels[3 * 320 * (line / 2)], 3 * 320, &out.levels[3 * 320 * line]);
    }
    return out;
}

Frame rows_from(const Frame& top, const Frame& bottom, int split) {
    Frame out = bottom;
    std::memcpy(out.data(), top.data(), split * 320);
    return out;
}

TEST(ScreenCheck, AcceptsOneFrameAndAFrameTornIntoTheNext) {
    const auto& f = frames();
    ASSERT_EQ(f.size(), static_cast<std::size_t>(kFrames));
    const dos_check::Verdict whole = check(f[1]);  // frame 2
    EXPECT_TRUE(whole.matches) << whole.problem;
    EXPECT_TRUE(whole.frame == 1 || whole.frame == 2);
    const dos_check::Verdict torn = check(rows_from(f[2], f[3], 100));  // frames 3 over 4
    EXPECT_TRUE(torn.matches) << torn.problem;
    EXPECT_EQ(torn.frame, 3u);
    EXPECT_TRUE(torn.font_differs.empty());
    // Torn between the two scan lines of row 100.
    const dos_check::Verdict torn_in_row = check(doubled(f[2], f[3], 201));
    EXPECT_TRUE(torn_in_row.matches) << torn_in_row.problem;
    EXPECT_EQ(torn_in_row.frame, 3u);
    EXPECT_FALSE(check(doubled(f[0], f[2], 201)).matches);
    // Torn inside row 100, at column 150, either way round.
    for (const auto& [top, bottom] : {std::pair{&f[2], &f[3]}, std::pair{&f[3], &f[2]}}) {
        Frame mid = *bottom;
        std::memcpy(mid.data(), top->data(), 100 * 320 + 150);
        const dos_check::Verdict torn_mid_row = check(mid);
        EXPECT_TRUE(torn_mid_row.matches) << torn_mid_row.problem;
        EXPECT_EQ(torn_mid_row.frame, 3u);
        EXPECT_TRUE(torn_mid_row.font_differs.empty());
    }
}

TEST(ScreenCheck, TellsTheBlackStartUpScreenFromTheFirstFrameComingIn) {
    const Frame black(64000, 0);
    const dos_check::Verdict none = check(black);
    EXPECT_FALSE(none.matches);
    EXPECT_TRUE(none.blank);
    const dos_check::Verdict coming = check(rows_from(frames()[0], black, 120));
    EXPECT_TRUE(coming.matches) << coming.problem;
    EXPECT_FALSE(coming.blank);
    EXPECT_EQ(coming.frame, 0u);
}

TEST(ScreenCheck, RefusesRowsOfFramesTwoApartAndAStrayPixel) {
    const auto& f = frames();
    EXPECT_FALSE(check(rows_from(f[0], f[2], 100)).matches);  // frames 1 and 3
    Frame stray = f[1];
    stray[0] = 255;  // screen row 0 is never written
    const dos_check::Verdict v = check(stray);
    EXPECT_FALSE(v.matches);
    EXPECT_NE(v.problem.find("outside any character"), std::string::npos) << v.problem;
}

TEST(ScreenCheck, TheFixtureRedrawsTheHostScreens) {
    EXPECT_EQ(frame_with_font(2, host_font_8x8), frames()[1]);
}

TEST(ScreenCheck, NamesTheCharactersThatAnotherFontDrawsDifferently) {
    std::uint8_t font[intro::kFontBytes];
    std::memcpy(font, host_font_8x8, sizeof font);
    const std::uint8_t box[8] = {0x7e, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7e, 0x00};
    std::memcpy(&font[8 * 'N'], box, 8);  // "NoDE [1]" .. "[3]" on page 1
    std::memset(&font[8 * 'o'], 0, 8);
    const dos_check::Verdict v = check(frame_with_font(2, font));
    EXPECT_TRUE(v.matches) << v.problem;
    EXPECT_EQ(v.font_differs, (std::vector<std::uint8_t>{'N', 'o'}));
}

TEST(ScreenCheck, RefusesTextThatIsWrongInOnePlaceOnly) {
    Frame shot = frames()[1];
    // Screen row 153 holds row 1 of "NoDE [1]" (frame row 154); blank the
    // face of its 'N' alone.
    for (int x = 10; x < 18; ++x) {
        if (shot[153 * 320 + x] == 255) shot[153 * 320 + x] = 0;
    }
    const dos_check::Verdict v = check(shot);
    EXPECT_FALSE(v.matches);
    EXPECT_NE(v.problem.find("'N'"), std::string::npos) << v.problem;
}

TEST(ScreenCheck, RefusesACharacterWhoseFaceIsRightButNotItsCell) {
    Frame shot = frames()[1];
    // Screen rows 153 to 161 hold "NoDE [1]"; drop the shadow of its 'N'.
    for (int y = 153; y < 162; ++y) {
        for (int x = 11; x < 19; ++x) {
            if (shot[y * 320 + x] == 254) shot[y * 320 + x] = 0;
        }
    }
    const dos_check::Verdict v = check(shot);
    EXPECT_FALSE(v.matches);
    EXPECT_NE(v.problem.find("'N' (78) has the host font's face shape"), std::string::npos) << v.problem;
}

TEST(ScreenCheck, ReadsScaledScreenshotsAndRefusesOtherSizes) {
    const Frame& f = frames()[1];
    const dos_check::Screen want = dos_check::screen_of(f.data());
    const auto dir = std::filesystem::temp_directory_path();
    for (const auto& [w, h, ok] : {std::tuple{320, 200, true}, {640, 400, true}, {700, 400, false}}) {
        std::vector<std::uint8_t> rgb(3 * w * h);
        const int sx = std::max(1, w / 320), sy = std::max(1, h / 200);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int src = std::min(y / sy, 199) * 320 + std::min(x / sx, 319);
                for (int c = 0; c < 3; ++c) {
                    const int level = want.levels[3 * src + c];
                    // Two 8-bit scales seen in practice: v << 2 | v >> 4, and
                    // DOSBox's v * 255 / 62 (60 as 247, 63 clipped to 255).
                    const int byte = w == 320 ? (level << 2) | (level >> 4) : std::min(255, (level * 255 + 31) / 62);
                    rgb[3 * (y * w + x) + c] = static_cast<std::uint8_t>(byte);
                }
            }
        }
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = w;
        image.height = h;
        image.format = PNG_FORMAT_RGB;
        const auto path = (dir / ("dos_screen_check_" + std::to_string(::getpid()) + "_" + std::to_string(w) + ".png")).string();
        ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
        dos_check::Screen got;
        std::string error;
        EXPECT_EQ(dos_check::load_screenshot(path, got, error), ok) << w << " x " << h << ": " << error;
        if (ok) {
            ASSERT_EQ(got.scale, sy);
            for (int line = 0; line < 200 * sy; ++line) {
                ASSERT_TRUE(std::equal(&want.levels[3 * 320 * (line / sy)], &want.levels[3 * 320 * (line / sy + 1)],
                                       &got.levels[3 * 320 * line]))
                    << w << " x " << h << ", line " << line;
            }
        }
        std::filesystem::remove(path);
    }
}

}  // namespace
