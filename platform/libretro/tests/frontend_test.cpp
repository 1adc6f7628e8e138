// A libretro frontend of the tests' own: loads bbs_intro_libretro.so with
// dlopen, plays the frontend's part through the core's callbacks and checks
// every frame against the headless host's screen, which this program runs
// with its own copy of the intro.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libretro.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/shared/board_file.h"

namespace {

constexpr int kWidth = 320, kHeight = 200, kPixels = kWidth * kHeight;

// What the core told the frontend, and what the frontend gives it.
struct Frontend {
    // environment
    std::vector<unsigned> calls;  // every environment command, in order
    bool no_game = false;
    int pixel_format = -1;
    retro_keyboard_event_t keyboard = nullptr;
    int shutdowns = 0;
    std::vector<std::string> messages;
    std::vector<std::string> log;
    // video and audio
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(kPixels);
    int frames = 0;
    bool frame_ok = true;  // every frame 320 x 200, pitch 1280, with data
    std::uint64_t samples = 0;
    // input: the first pad's buttons, one bit per id
    std::uint16_t buttons = 0;
} g;

void RETRO_CALLCONV log_line(retro_log_level, const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g.log.emplace_back(line);
}

bool RETRO_CALLCONV environment(unsigned command, void* data) {
    g.calls.push_back(command);
    switch (command) {
        case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
            g.no_game = *static_cast<const bool*>(data);
            return true;
        case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
            g.pixel_format = *static_cast<const retro_pixel_format*>(data);
            return true;
        case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
            g.keyboard = static_cast<const retro_keyboard_callback*>(data)->callback;
            return true;
        case RETRO_ENVIRONMENT_SHUTDOWN:
            ++g.shutdowns;
            return true;
        case RETRO_ENVIRONMENT_SET_MESSAGE:
            g.messages.emplace_back(static_cast<const retro_message*>(data)->msg);
            return true;
        case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
            static_cast<retro_log_callback*>(data)->log = log_line;
            return true;
        default:
            return false;  // e.g. the message interface version: 0, the plain message only
    }
}

void RETRO_CALLCONV video(const void* data, unsigned width, unsigned height, size_t pitch) {
    ++g.frames;
    if (data == nullptr || width != kWidth || height != kHeight || pitch != kWidth * 4) {
        g.frame_ok = false;
        return;
    }
    std::memcpy(g.frame.data(), data, kPixels * 4);
}

size_t RETRO_CALLCONV audio_batch(const int16_t* data, size_t frames) {
    for (size_t i = 0; i < 2 * frames; ++i) {
        if (data[i] != 0) g.frame_ok = false;  // silence only
    }
    g.samples += frames;
    return frames;
}

void RETRO_CALLCONV input_poll() {}

int16_t RETRO_CALLCONV input_state(unsigned port, unsigned device, unsigned, unsigned id) {
    if (port != 0 || device != RETRO_DEVICE_JOYPAD || id > 15) return 0;
    return (g.buttons >> id) & 1;
}

// The core's entry points, from the shared library.
struct Core {
    void* handle = nullptr;
#define INTRO_RETRO_FUNCTIONS(X)                                                                          \
    X(retro_set_environment) X(retro_set_video_refresh) X(retro_set_audio_sample_batch)                   \
    X(retro_set_input_poll) X(retro_set_input_state) X(retro_init) X(retro_deinit) X(retro_api_version)   \
    X(retro_get_system_info) X(retro_get_system_av_info) X(retro_load_game) X(retro_unload_game)          \
    X(retro_run) X(retro_reset) X(retro_serialize_size) X(retro_serialize)
#define INTRO_DECLARE(name) decltype(&::name) name = nullptr;
    INTRO_RETRO_FUNCTIONS(INTRO_DECLARE)

    Core() {
        handle = dlopen(CORE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return;
#define INTRO_LOOK_UP(name) name = reinterpret_cast<decltype(name)>(dlsym(handle, #name));
        INTRO_RETRO_FUNCTIONS(INTRO_LOOK_UP)
    }
};

// One copy of the core for the whole program, as a frontend keeps a core
// loaded from content to content.
Core& core() {
    static Core c;
    return c;
}

std::uint32_t xrgb(const std::uint8_t* levels) {
    // 6-bit levels to 8 bits, v * 255 / 63 rounded to nearest.
    const auto s = [](std::uint8_t v) { return std::uint32_t{(v * 255u * 2 + 63) / 126}; };
    return s(levels[0]) << 16 | s(levels[1]) << 8 | s(levels[2]);
}

// The headless host's screen as XRGB8888.
std::vector<std::uint32_t> headless_screen(const std::uint8_t* display) {
    std::vector<std::uint32_t> out(kPixels);
    for (int i = 0; i < kPixels; ++i) out[i] = xrgb(headless::colour_table() + 3 * display[i]);
    return out;
}

// The headless screens of frames 1..count (a key after the last one).
std::vector<std::vector<std::uint32_t>> headless_screens(std::uint32_t count) {
    std::vector<std::vector<std::uint32_t>> screens;
    headless::Script script;
    script.keys_after_frame = {count};
    script.user = &screens;
    script.on_frame = [](std::uint32_t, const std::uint8_t* display, void* user) {
        static_cast<std::vector<std::vector<std::uint32_t>>*>(user)->push_back(headless_screen(display));
    };
    headless::run(script);
    return screens;
}

// Puts the program's own board back into this program's intro.
void restore_own_board() {
    static board_file::Board board;
    std::vector<board_file::Problem> problems;
    ASSERT_TRUE(board_file::read_text(board_file::template_text(), "template", board, problems));
    board_file::apply(board);
}

class LibretroCore : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(core().handle, nullptr) << dlerror();
        g = Frontend{};
        Core& c = core();
        c.retro_set_environment(environment);
        c.retro_set_video_refresh(video);
        c.retro_set_audio_sample_batch(audio_batch);
        c.retro_set_input_poll(input_poll);
        c.retro_set_input_state(input_state);
        c.retro_init();
    }
    void TearDown() override {
        if (loaded_) core().retro_unload_game();
        core().retro_deinit();
    }

    bool load(const retro_game_info* game = nullptr) {
        if (loaded_) core().retro_unload_game();
        loaded_ = core().retro_load_game(game);
        return loaded_;
    }
    bool load_file(const std::string& path) {
        retro_game_info game{path.c_str(), nullptr, 0, nullptr};
        return load(&game);
    }
    std::string write_file(const std::string& name, const std::string& text) {
        const std::string path = testing::TempDir() + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Runs passes and checks each frame against `screens`, from frame 1.
    void expect_frames(const std::vector<std::vector<std::uint32_t>>& screens) {
        for (std::size_t n = 0; n < screens.size(); ++n) {
            core().retro_run();
            ASSERT_EQ(g.frames, static_cast<int>(n + 1));
            ASSERT_TRUE(g.frame == screens[n]) << "frame " << n + 1;
        }
    }

    bool loaded_ = false;
};

TEST_F(LibretroCore, NamesTheModeAndTakesBoardFilesOrNone) {
    Core& c = core();
    EXPECT_EQ(c.retro_api_version(), RETRO_API_VERSION);
    EXPECT_TRUE(g.no_game);
    retro_system_info info{};
    c.retro_get_system_info(&info);
    EXPECT_STREQ(info.valid_extensions, "toml");
    EXPECT_STREQ(info.library_name, "bbs-intro");
    EXPECT_TRUE(info.need_fullpath);

    // The pixel format is set when the game is loaded.
    EXPECT_EQ(g.pixel_format, -1);
    ASSERT_TRUE(load());
    EXPECT_EQ(g.pixel_format, RETRO_PIXEL_FORMAT_XRGB8888);
    ASSERT_NE(g.keyboard, nullptr);

    retro_system_av_info av{};
    c.retro_get_system_av_info(&av);
    EXPECT_EQ(av.geometry.base_width, 320u);
    EXPECT_EQ(av.geometry.base_height, 200u);
    EXPECT_EQ(av.geometry.max_width, 320u);
    EXPECT_EQ(av.geometry.max_height, 200u);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
    EXPECT_DOUBLE_EQ(av.timing.fps, 25175000.0 / (800 * 449));  // 70.086
    ASSERT_GT(av.timing.sample_rate, 0.0);

    // Silence at that rate: one second of passes carries one second of samples.
    for (int n = 0; n < 701; ++n) c.retro_run();
    EXPECT_NEAR(static_cast<double>(g.samples), 701 * av.timing.sample_rate / av.timing.fps, 1.0);
    EXPECT_TRUE(g.frame_ok);
    EXPECT_EQ(c.retro_serialize_size(), 0u);
    EXPECT_EQ(g.shutdowns, 0);
}

// 1920 passes hold every screen there is (the lights' lap of 120 frames, the
// pages' pair of 128); a key during the last one ends it after that frame.
TEST_F(LibretroCore, EveryPassIsTheHeadlessScreenAndAKeyEndsItAfterTheFrame) {
    ASSERT_TRUE(load());
    struct Run {
        Core& core;
        int passes = 0;
        bool equal = true;
        int shutdown_at = 0;
    } run{core()};
    headless::Script script;
    script.keys_after_frame = {1920};
    script.user = &run;
    script.on_frame = [](std::uint32_t frame, const std::uint8_t* display, void* user) {
        Run& r = *static_cast<Run*>(user);
        if (frame == 1920) g.keyboard(true, RETROK_a, 'a', 0);  // between passes 1919 and 1920
        r.core.retro_run();
        ++r.passes;
        if (g.frame != headless_screen(display) && r.equal) {
            r.equal = false;
            ADD_FAILURE() << "frame " << frame << " differs";
        }
        if (g.shutdowns != 0 && r.shutdown_at == 0) r.shutdown_at = static_cast<int>(frame);
    };
    const headless::Result ended = headless::run(script);
    EXPECT_EQ(ended.frames, 1920u);
    EXPECT_EQ(run.passes, 1920);
    EXPECT_TRUE(run.equal);
    EXPECT_EQ(run.shutdown_at, 1920);
    EXPECT_TRUE(g.frame_ok);

    // A frontend may run it once more before it shuts the core down: the
    // last frame stays, and nothing more is asked.
    const std::vector<std::uint32_t> last = g.frame;
    core().retro_run();
    EXPECT_TRUE(g.frame == last);
    EXPECT_EQ(g.shutdowns, 1);
    bool said = false;
    for (const std::string& line : g.log) said |= line.find("return code 1") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST_F(LibretroCore, KeysAndButtonsThatEndItAndThoseThatDoNot) {
    const auto screens = headless_screens(6);
    struct Case {
        const char* what;
        void (*before_pass_4)();  // between passes 3 and 4
        bool ends;
    };
    const Case cases[] = {
        {"a key", [] { g.keyboard(true, RETROK_SPACE, ' ', 0); }, true},
        {"a function key", [] { g.keyboard(true, RETROK_F1, 0, 0); }, true},
        {"a character alone", [] { g.keyboard(true, RETROK_UNKNOWN, 0xE9, 0); }, true},
        {"button B", [] { g.buttons = 1u << RETRO_DEVICE_ID_JOYPAD_B; }, true},
        {"button START", [] { g.buttons = 1u << RETRO_DEVICE_ID_JOYPAD_START; }, true},
        {"button R3", [] { g.buttons = 1u << RETRO_DEVICE_ID_JOYPAD_R3; }, true},
        {"a key let go", [] { g.keyboard(false, RETROK_a, 0, 0); }, false},
        {"shift, control, alt, caps lock alone",
         [] {
             for (unsigned k : {RETROK_LSHIFT, RETROK_RCTRL, RETROK_LALT, RETROK_CAPSLOCK, RETROK_LSUPER})
                 g.keyboard(true, k, 0, 0);
         },
         false},
        // Held since before the intro started (the button that started it):
        // it counts once let go and pressed again.
        {"a button held from the start", [] {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g = Frontend{};
        core().retro_set_environment(environment);
        const bool held = std::strcmp(c.what, "a button held from the start") == 0;
        if (held) g.buttons = 1u << RETRO_DEVICE_ID_JOYPAD_A;
        ASSERT_TRUE(load());
        for (int n = 0; n < 6; ++n) {
            if (n == 3) c.before_pass_4();
            core().retro_run();
            ASSERT_TRUE(g.frame == screens[n]) << "frame " << n + 1;
            EXPECT_EQ(g.shutdowns, c.ends && n >= 3 ? 1 : 0) << "after pass " << n + 1;
            if (c.ends && n >= 3) break;
        }
        if (held) {
            g.buttons = 0;
            core().retro_run();
            g.buttons = 1u << RETRO_DEVICE_ID_JOYPAD_A;
            core().retro_run();
            EXPECT_EQ(g.shutdowns, 1);
        }
    }
}

TEST_F(LibretroCore, ResetStartsTheIntroAgain) {
    const auto screens = headless_screens(3);
    ASSERT_TRUE(load());
    for (int n = 0; n < 50; ++n) core().retro_run();
    core().retro_reset();
    g.frames = 0;
    expect_frames(screens);
}

// A board file as content shows that board; content after it without one
// shows the program's own board again.
TEST_F(LibretroCore, ABoardFileShowsThatBoardUntilContentWithoutOne) {
    constexpr std::uint32_t kFrames = 130;  // page 1, then page 2 from frame 64
    const auto own = headless_screens(kFrames);
    const std::string board = PROJECT_DIR "/tests/fixtures/made_board.toml";
    std::string error;
    ASSERT_TRUE(board_file::load(board, error)) << error;  // into this program's own intro
    const auto made = headless_screens(kFrames);
    restore_own_board();
    ASSERT_NE(made[0], own[0]);
    ASSERT_NE(made[kFrames - 1], own[kFrames - 1]);

    ASSERT_TRUE(load_file(board));
    expect_frames(made);
    g.frames = 0;
    ASSERT_TRUE(load());
    expect_frames(own);
    EXPECT_TRUE(g.messages.empty());
}

TEST_F(LibretroCore, ABoardThatDoesNotFitIsRefusedWithItsOneLine) {
    const std::string too_large(board_file::kMaxBytes + 1, '#');
    const std::string cases[][2] = {
        {"long.toml", "name = \"FAR TOO LONG A NAME\"\n"},
        {"not_toml.toml", "name = \"VOID\n"},
        {"unknown.toml", "sysop_9_handle = \"NOBODY\"\n"},
        {"large.toml", too_large},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        g.messages.clear();
        const std::string path = write_file(name, text);
        board_file::Board board;
        std::vector<board_file::Problem> problems;
        ASSERT_FALSE(board_file::read_file(path, board, problems));
        EXPECT_FALSE(load_file(path));
        EXPECT_EQ(g.messages, std::vector<std::string>{problems.front().line});
        EXPECT_EQ(g.messages.front().find('\n'), std::string::npos);
    }
    // A path that is not there, and content handed over in memory.
    g.messages.clear();
    EXPECT_FALSE(load_file(testing::TempDir() + "missing.toml"));
    ASSERT_EQ(g.messages.size(), 1u);
    EXPECT_NE(g.messages[0].find("missing.toml: cannot read it"), std::string::npos) << g.messages[0];
    g.messages.clear();
    retro_game_info in_memory{nullptr, too_large.data(), too_large.size(), nullptr};
    EXPECT_FALSE(load(&in_memory));
    EXPECT_EQ(g.messages, std::vector<std::string>{board_file::too_large("the content", too_large.size())});
    // A size with neither data nor a path: nothing to read.
    g.messages.clear();
    retro_game_info nothing{nullptr, nullptr, 100, nullptr};
    EXPECT_FALSE(load(&nothing));
    ASSERT_EQ(g.messages.size(), 1u);
    EXPECT_NE(g.messages[0].find("neither"), std::string::npos) << g.messages[0];

    // Nothing is left broken: the intro starts as ever.
    const auto screens = headless_screens(2);
    g.frames = 0;
    ASSERT_TRUE(load());
    expect_frames(screens);
}

}  // namespace
