// bbs-intro-capture as a person runs it: its files, its errors, its help.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <png.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/shell.h"
#include "tools/shared/files.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out, err;
};

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/intro-capture-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The tool with `args`, stopped after 20 seconds; or `command` instead.
    Outcome run(const std::string& args, std::string command = "") {
        const std::string out = dir_ / "stdout.txt", err = dir_ / "stderr.txt";
        if (command.empty()) command = "timeout 20 " + shell_quoted(CAPTURE_TOOL) + " " + args;
        command += " >" + out + " 2>" + err;
        const int raw = std::system(command.c_str());
        Outcome o{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
        fs::remove(out);
        fs::remove(err);
        return o;
    }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// The screens of frames 1..count straight from the headless host.
std::vector<std::vector<std::uint8_t>> screens(std::uint32_t count) {
    static std::vector<std::vector<std::uint8_t>> all;
    headless::Script script;
    script.keys_after_frame = {count};
    script.user = &all;
    script.on_frame = [](std::uint32_t, const std::uint8_t* screen, void* user) {
        static_cast<std::vector<std::vector<std::uint8_t>>*>(user)->emplace_back(screen, screen + 64000);
    };
    all.clear();
    headless::run(script);
    return all;
}

struct Picture {
    std::vector<std::uint8_t> pixels;
    std::vector<png_color> palette;
    int colour_type = -1, bit_depth = -1;
};

Picture read_png(const std::string& file) {
    Picture pic;
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) return pic;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        pic.colour_type = png_get_color_type(png, info);
        pic.bit_depth = png_get_bit_depth(png, info);
        png_colorp colours = nullptr;
        int n = 0;
        if (png_get_PLTE(png, info, &colours, &n) != 0) pic.palette.assign(colours, colours + n);
        if (png_get_image_width(png, info) == 320 && png_get_image_height(png, info) == 200) {
            pic.pixels.resize(64000);
            for (int y = 0; y < 200; ++y) png_read_row(png, pic.pixels.data() + 320 * y, nullptr);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return pic;
}

TEST_F(Capture, RawHoldsTheScreensOfTheChosenFrames) {
    const Outcome o = run("--frames 3 --first 2 " + path("out.raw"));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    const std::string raw = slurp(path("out.raw"));
    ASSERT_EQ(raw.size(), 3u * 64000);
    const auto want = screens(4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::equal(want[i + 1].begin(), want[i + 1].end(),
                               reinterpret_cast<const std::uint8_t*>(raw.data()) + 64000 * i))
            << "frame " << i + 2;
    }
    EXPECT_EQ(files(), std::vector<std::string>{"out.raw"});
}

TEST_F(Capture, PngIsIndexedWithTheScaledColourTable) {
    const Outcome o = run("--first=64 --frames=1 " + path("page2.png"));
    ASSERT_EQ(o.status, 0) << o.err;
    const Picture pic = read_png(path("page2.png"));
    EXPECT_EQ(pic.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(pic.bit_depth, 8);
    ASSERT_EQ(pic.palette.size(), 256u);
    // v * 255 / 63 rounded: 60 -> 243, 52 -> 210, 16 -> 65, 4 -> 16, 63 -> 255.
    struct Colour {
        int index, r, g, b;
    };
    for (Colour c : {Colour{0, 0, 0, 0}, {0x0F, 0, 0, 243}, {0xF0, 243, 243, 0}, {0x11, 16, 16, 16},
                     {253, 243, 243, 210}, {254, 65, 65, 65}, {255, 255, 255, 255}}) {
        EXPECT_EQ(pic.palette[c.index].red, c.r) << c.index;
        EXPECT_EQ(pic.palette[c.index].green, c.g) << c.index;
        EXPECT_EQ(pic.palette[c.index].blue, c.b) << c.index;
    }
    EXPECT_EQ(pic.pixels, screens(64)[63]);
}

TEST_F(Capture, APeriodLoopsSeamlessly) {
    // The lights lap in 120 frames, the pages turn every 64: 1920 frames on,
    // the screen comes round to frame 1, and not before.
    const Outcome o = run("--loops 1 --first 2 " + path("period.raw"));
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string raw = slurp(path("period.raw"));
    ASSERT_EQ(raw.size(), 1920u * 64000);
    const auto frame = [&](int n) {  // frames 2 to 1921
        const auto* at = reinterpret_cast<const std::uint8_t*>(raw.data()) + 64000 * (n - 2);
        return std::vector<std::uint8_t>(at, at + 64000);
    };
    const auto first = screens(1)[0];
    EXPECT_EQ(frame(1921), first);
    EXPECT_NE(frame(1920), first);
    EXPECT_NE(frame(121), first) << "the same lights, the other page";
}

TEST_F(Capture, AValueFollowsItsOptionAfterASpaceOrEquals) {
    const std::string board = PROJECT_DIR "/docs/example-board.toml";
    const Outcome spaced = run("--frames 1 --first 3 --board " + board + " " + path("spaced.raw"));
    const Outcome joined = run("--frames=1 --first=3 --board=" + board + " " + path("joined.raw"));
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    ASSERT_EQ(joined.status, 0) << joined.err;
    const std::string raw = slurp(path("joined.raw"));
    EXPECT_EQ(raw, slurp(path("spaced.raw")));
    // The board was taken: page 1 names another board than the program's own.
    const auto own = screens(3)[2];
    ASSERT_EQ(raw.size(), own.size());
    EXPECT_FALSE(std::equal(own.begin(), own.end(), reinterpret_cast<const std::uint8_t*>(raw.data())));
}

TEST_F(Capture, SeveralPngFramesAreNumbered) {
    const Outcome o = run("--frames 2 " + path("shot.png"));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(files(), (std::vector<std::string>{"shot-0001.png", "shot-0002.png"}));
    const auto want = screens(2);
    EXPECT_EQ(read_png(path("shot-0001.png")).pixels, want[0]);
    EXPECT_EQ(read_png(path("shot-0002.png")).pixels, want[1]);
}

TEST_F(Capture, BadArgumentsGiveOneLineAndNoFile) {
    const std::string out = path("x.raw");
    const std::string board = PROJECT_DIR "/docs/example-board.toml";
    const std::pair<std::string, const char*> cases[] = {
        {"", "--frames N is required"},
        {"--frames 0 " + out, "--frames must be a whole number"},
        {"--frames -3 " + out, "--frames must be a whole number"},
        {"--frames 2x " + out, "--frames must be a whole number"},
        {"--frames 100000001 " + out, "--frames must be a whole number"},
        {out + " --frames", "--frames needs a number"},
        {"--frames 1 --first 0 " + out, "--first must be a whole number"},
        {"--frames 1", "OUTPUT is required"},
        {"--frames 1 --fast " + out, "unknown option '--fast'"},
        {"--frames 1 " + path("x.bmp"), "use a .raw, .png, .gif, .ans, .mkv, .mp4 or .y4m name"},
        {"--frames 1 " + path("raw"), "use a .raw, .png, .gif, .ans, .mkv, .mp4 or .y4m name"},
        {"--frames 1 " + out + " " + path("y.raw"), "only one OUTPUT"},
        {"--loops 0 " + out, "--loops must be a whole number"},
        {"--loops 52084 " + out, "--loops must be a whole number from 1 to 52083"},
        {"--frames 2 --loops 1 " + out, "give --frames or --loops, not both"},
        {"--frames 1 --scale 2 " + out, "--scale applies to .mp4 only"},
        {"--frames 1 --scale 5 " + path("x.mp4"), "--scale must be a whole number from 1 to 4"},
        {"--frames 1 --every-frame " + path("x.mp4"), "--every-frame applies to .gif only"},
        {"--frames 1 --ice " + path("x.png"), "--ice applies to .ans only"},
        {"--frames 1 --ice --ice " + path("x.ans"), "--ice may be given only once"},
        {"--frames 1 --frames 2 " + out, "--frames may be given only once"},
        {"--frames=1 --first 2 --first=3 " + out, "--first may be given only once"},
        {"--loops 1 --frames 1 --loops=2 " + out, "--loops may be given only once"},
        // A second board would be merged into the first.
        {"--frames 1 --board " + board + " --board=" + board + " " + out, "--board may be given only once"},
        {"--frames 1 --every-frame --every-frame " + path("x.gif"), "--every-frame may be given only once"},
        {"--frames 1 " + out + " --board", "--board needs a board file"},
        {"--frames 1 --board= " + out, "--board needs a board file"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args);
        const Outcome o = run(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(message), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_TRUE(files().empty());
    }
}

TEST_F(Capture, UnwritablePathFailsCleanly) {
    for (const std::string name : {"missing/out.raw", "missing/out.png", "missing/out.gif"}) {
        const Outcome o = run("--frames 2 " + path(name.c_str()));
        EXPECT_EQ(o.status, 1) << name;
        EXPECT_NE(o.err.find("cannot write " + path("missing/out")), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    // A directory in the way of the file itself.
    fs::create_directory(path("taken.raw"));
    const Outcome o = run("--frames 1 " + path("taken.raw"));
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(files(), std::vector<std::string>{"taken.raw"});
}

TEST_F(Capture, ALargeFirstStartsAtTheSameScreenWithinTheFirstPeriod) {
    // 100000000 - 1 = 52083 * 1920 + 639: the screen of frame 640. Without
    // the shortcut this runs for hours; timeout ends it after 20 seconds.
    const Outcome o = run("--first 100000000 --frames 2 " + path("far.raw"));
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string raw = slurp(path("far.raw"));
    ASSERT_EQ(raw.size(), 2u * 64000);
    const auto want = screens(641);
    EXPECT_TRUE(std::equal(want[639].begin(), want[639].end(), reinterpret_cast<const std::uint8_t*>(raw.data())));
    EXPECT_TRUE(std::equal(want[640].begin(), want[640].end(),
                           reinterpret_cast<const std::uint8_t*>(raw.data()) + 64000));
}

TEST(CaptureNames, NumbersArePaddedToTheWidthOfTheLast) {
    const struct {
        std::size_t n, count;
        const char* name;
    } cases[] = {
        {1, 2, "d/shot-0001.png"},          {7, 9999, "d/shot-0007.png"},
        {9999, 9999, "d/shot-9999.png"},    {1, 10000, "d/shot-00001.png"},
        {10000, 10000, "d/shot-10000.png"}, {123, 100000000, "d/shot-000000123.png"},
    };
    for (const auto& c : cases) EXPECT_EQ(files::numbered_path("d/shot.png", c.n, c.count), c.name) << c.n;
}

TEST_F(Capture, AFullDiskIsOneLineWithTheSystemsReason) {
    // A 64 KB tmpfs of its own, in a mount namespace of its own, takes one
    // raw screen and a few PNG ones; what is left on it afterwards is listed.
    if (std::system("unshare --map-root-user --mount true 2>/dev/null") != 0) {
        GTEST_SKIP() << "unshare cannot make a mount namespace here";
    }
    const std::string full = path("full");
    fs::create_directory(full);
    for (const std::string name : {"out.raw", "b.png"}) {
        SCOPED_TRACE(name);
        const std::string script = "mount -t tmpfs -o size=64k tmpfs " + full + " || exit 99; " +
                                   shell_quoted(CAPTURE_TOOL) + " --frames 20 " + full + "/" + name +
                                   "; rc=$?; ls -A " + full + " >" + path("left.txt") + "; exit $rc";
        const Outcome o = run("", "unshare --map-root-user --mount sh -c " + shell_quoted(script));
        EXPECT_EQ(o.status, 1);
        const std::string stem = full + "/" + name.substr(0, name.size() - 4);
        EXPECT_EQ(o.err.rfind("bbs-intro-capture: cannot write " + stem, 0), 0u) << o.err;
        EXPECT_NE(o.err.find(": No space left on device\n"), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(slurp(path("left.txt")), "") << "files left on the full disk";
    }
}

TEST_F(Capture, HelpAndVersion) {
    const Outcome help = run("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"--frames N", "--loops N", "--first K", "--scale S", "--every-frame", "--relief-only", "--ice", ".raw", ".png",
                             "0001", ".gif", ".mkv", ".mp4", ".y4m", "OUTPUT -"}) {
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    }
    const Outcome version = run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("bbs-intro-capture ", 0), 0u) << version.out;

    // A help that cannot be written is an error, not a success.
    const std::string err = path("err.txt");
    const int raw = std::system((shell_quoted(CAPTURE_TOOL) + " --help >/dev/full 2>" + err).c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
    EXPECT_EQ(slurp(err), "bbs-intro-capture: cannot write to standard output: No space left on device\n");
}

// The smallest rectangle holding every pixel that differs between two screens.
struct Rect {
    int left, top, width, height;
    bool operator==(const Rect&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Rect& r) {
        return out << r.width << " x " << r.height << " at (" << r.left << ", " << r.top << ")";
    }
};
Rect difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    int left = 320, top = 200, right = -1, bottom = -1;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (a[320 * y + x] == b[320 * y + x]) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return {left, top, right - left + 1, bottom - top + 1};
}

// Each image of a GIF against the screens of `shown` (frame numbers, from 1)
// with the given delays: stored as the rectangle that changed since the
// image before, drawn over it, the canvas equal to the screen.
void expect_images(GifFileType* gif, const std::vector<int>& shown, const std::vector<int>& delays) {
    const auto want = screens(static_cast<std::uint32_t>(shown.back()));
    ASSERT_EQ(gif->ImageCount, static_cast<int>(shown.size()));
    std::vector<std::uint8_t> canvas(64000, 0);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(shown[i]));
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        const Rect stored{d.Left, d.Top, d.Width, d.Height};
        const auto& screen = want[shown[i] - 1];
        const Rect changed = i == 0 ? Rect{0, 0, 320, 200} : difference(want[shown[i - 1] - 1], screen);
        EXPECT_EQ(stored, changed);
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, static_cast<int>(i), &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delays[i]);
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
        ASSERT_TRUE(d.Left >= 0 && d.Top >= 0 && d.Left + d.Width <= 320 && d.Top + d.Height <= 200);
        for (int y = 0; y < d.Height; ++y) {
            std::memcpy(canvas.data() + 320 * (d.Top + y) + d.Left, image.RasterBits + d.Width * y,
                        static_cast<std::size_t>(d.Width));
        }
        EXPECT_EQ(canvas, screen);
    }
}

GifFileType* open_gif(const std::string& file) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &code);
    EXPECT_NE(gif, nullptr) << GifErrorString(code);
    if (gif != nullptr && DGifSlurp(gif) != GIF_OK) {
        ADD_FAILURE() << GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return nullptr;
    }
    return gif;
}

TEST_F(Capture, GifWithEveryFrameDecodesIntoTheScreensOfTheSameFrames) {
    // Frames 61 to 66 take in the change from page 1 to page 2 at frame 64.
    const Outcome o = run("--every-frame --first 61 --frames 6 " + path("intro.gif"));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(files(), std::vector<std::string>{"intro.gif"});

    GifFileType* gif = open_gif(path("intro.gif"));
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, 200);
    ASSERT_NE(gif->SColorMap, nullptr);
    ASSERT_EQ(gif->SColorMap->ColorCount, 256);
    struct Colour {
        int index, r, g, b;
    };
    for (Colour c : {Colour{0, 0, 0, 0}, {0x0F, 0, 0, 243}, {0xF0, 243, 243, 0}, {254, 65, 65, 65},
                     {255, 255, 255, 255}}) {
        const GifColorType& got = gif->SColorMap->Colors[c.index];
        EXPECT_EQ(std::vector<int>({got.Red, got.Green, got.Blue}), std::vector<int>({c.r, c.g, c.b})) << c.index;
    }

    // Looping for ever: the application extension with a loop count of 0.
    bool loops = false;
    const SavedImage& first = gif->SavedImages[0];
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock& app = first.ExtensionBlocks[i];
        const ExtensionBlock& data = first.ExtensionBlocks[i + 1];
        loops |= app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
                 std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 && data.Bytes[0] == 1 &&
                 data.Bytes[1] == 0 && data.Bytes[2] == 0;
    }
    EXPECT_TRUE(loops);

    expect_images(gif, {61, 62, 63, 64, 65, 66}, {1, 2, 1, 2, 1, 2});
    DGifCloseFile(gif, nullptr);
}

TEST_F(Capture, GifHoldsEveryOtherFrameAtTheIntrosSpeed) {
    // Two frames take 2 x 359200 / 25175000 s = 2.8536 hundredths; each image
    // is shown from the first hundredth at or after its time: 0, 3, 6, 9, 12,
    // 15, 18 (17.12 rounded up), then 20 (19.98), 23 (22.83).
    const Outcome o = run("--first 61 --frames 17 " + path("intro.gif"));
    ASSERT_EQ(o.status, 0) << o.err;
    GifFileType* gif = open_gif(path("intro.gif"));
    ASSERT_NE(gif, nullptr);
    expect_images(gif, {61, 63, 65, 67, 69, 71, 73, 75, 77}, {3, 3, 3, 3, 3, 3, 2, 3, 3});
    DGifCloseFile(gif, nullptr);
}

TEST_F(Capture, ProgressShowsOnATerminalOnly) {
    // The other tests see an empty standard error when it is a file.
    int terminal = -1;
    const std::string out = path("p.gif");
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl(CAPTURE_TOOL, CAPTURE_TOOL, "--frames", "40", out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    char buffer[256];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
    int status = 0;
    waitpid(child, &status, 0);
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    EXPECT_NE(seen.find("frame 40 of 40"), std::string::npos) << seen;
    EXPECT_EQ(seen.substr(seen.size() - 4), "\r\033[K") << "the progress line is cleared at the end";
    EXPECT_EQ(files(), std::vector<std::string>{"p.gif"});
}

}  // namespace
