// The intro as a libretro core: the memory PC behind libretro's callbacks.
//
// The frontend owns the loop and paces it at the rate the core names, the
// refresh of the 320 x 200 mode: each retro_run is one pass of the frame
// loop, and its frame goes to the frontend as XRGB8888, colour by colour the
// memory PC's table. The intro's own frame clock is not used.
//
// A key (the keyboard callback) or a button of the first pad that goes down
// puts a keystroke into the keyboard buffer; the pass that sees it still
// shows its frame, then the intro ends as everywhere (the keystroke taken,
// text mode, return code 1) and the core asks the frontend to shut down.
//
// Content is optional: without it the intro shows its own board; a board
// file (.toml) is checked as every host checks one and shown, and a board
// that does not fit is refused with its one line through the frontend's
// message interface.
//
// Only this host includes the frontend's libretro.h; the core knows nothing
// of it. The shared library shows the frontend the retro_* entry points alone
// (exports.map).
#include <libretro.h>

#include <csetjmp>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "driver/intro.h"
#include "platform/shared/board_file.h"
#include "platform/shared/frame_clock.h"
#include "platform/shared/memory_pc.h"

namespace {

// One pass a refresh of the PC's 320 x 200 mode (frame_clock::kModeRate).
// Silence, at a rate that frontends commonly drive their audio at.
constexpr unsigned kSampleRate = 44100;
constexpr std::uint64_t kMaxSamplesPerPass = kSampleRate * frame_clock::kClocksPerFrame / frame_clock::kDotClock + 1;

retro_environment_t g_environ;
retro_video_refresh_t g_video;
retro_audio_sample_batch_t g_audio_batch;
retro_input_poll_t g_input_poll;
retro_input_state_t g_input_state;
retro_log_printf_t g_log;

enum class Run { none, running, ended };
Run g_run = Run::none;
std::jmp_buf g_exit;                    // exit_to_dos leaves the intro with a longjmp here
std::uint32_t g_frame[intro::kPixels];  // the frame last shown, XRGB8888
std::uint64_t g_passes;                 // passes run since the intro started
std::uint16_t g_buttons;                // the first pad's buttons down at the last poll
bool g_buttons_known;                   // false until the first poll after a start

void write_log(retro_log_level level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char line[1024];
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (g_log != nullptr) {
        g_log(level, "%s\n", line);
    } else {
        std::fprintf(stderr, "bbs-intro: %s\n", line);
    }
}

// Shows `line` on the frontend's screen and in its log.
void report(const std::string& line) {
    unsigned version = 0;
    if (!g_environ(RETRO_ENVIRONMENT_GET_MESSAGE_INTERFACE_VERSION, &version)) version = 0;
    bool shown = false;
    if (version >= 1) {
        retro_message_ext message{};
        message.msg = line.c_str();
        message.duration = 10000;
        message.priority = 3;
        message.level = RETRO_LOG_ERROR;
        message.target = RETRO_MESSAGE_TARGET_ALL;
        message.type = RETRO_MESSAGE_TYPE_NOTIFICATION;
        message.progress = -1;
        shown = g_environ(RETRO_ENVIRONMENT_SET_MESSAGE_EXT, &message);
    }
    if (!shown) {
        retro_message message{line.c_str(), 600};
        g_environ(RETRO_ENVIRONMENT_SET_MESSAGE, &message);
        write_log(RETRO_LOG_ERROR, "%s", line.c_str());
    }
}

// --- The board. A frontend may load content after content without unloading
// the core, so every load first puts the program's own board back (written
// as a board file and read again: every field given), then the content's.

bool apply_text(std::string_view bytes, const std::string& name, std::string& error) {
    static board_file::Board board;  // large enough not to want it on the stack
    std::vector<board_file::Problem> problems;
    if (!board_file::read_text(bytes, name, board, problems)) {
        error = problems.front().line;
        return false;
    }
    board_file::apply(board);
    return true;
}

bool take_board(const retro_game_info* game, std::string& error) {
    if (!apply_text(board_file::template_text(), "the program's own board", error)) return false;
    if (game == nullptr) return true;
    if (game->path != nullptr && game->data == nullptr) return board_file::load(game->path, error);
    const std::string name = game->path != nullptr ? game->path : "the content";
    if (game->data == nullptr && game->size > 0) {
        error = "the content: the frontend gave its size (" + std::to_string(game->size) +
                " bytes) but neither its data nor its path";
        return false;
    }
    if (game->size > board_file::kMaxBytes) {
        error = board_file::too_large(name, static_cast<long long>(game->size));
        return false;
    }
    return apply_text({static_cast<const char*>(game->data), game->size}, name, error);
}

// --- The frame loop, one pass at a time.

void start_intro() {
    memory_pc::reset();
    g_passes = 0;
    g_buttons_known = false;
    g_run = Run::running;
    std::memset(g_frame, 0, sizeof g_frame);
    intro::intro_start();
}

// A button that was up at the last poll and is down now is a keystroke.
// Buttons held when the intro starts (the one that started it, say) count
// only once they are let go and pressed again.
void poll_buttons() {
    std::uint16_t down = 0;
    for (unsigned id = 0; id <= RETRO_DEVICE_ID_JOYPAD_R3; ++id) {
        if (g_input_state(0, RETRO_DEVICE_JOYPAD, 0, id) != 0) down |= static_cast<std::uint16_t>(1u << id);
    }
    if (g_buttons_known && (down & ~g_buttons) != 0) memory_pc::press_key();
    g_buttons = down;
    g_buttons_known = true;
}

// Keys that only change what other keys mean put nothing into a PC's
// keyboard buffer, so they do not end the intro.
bool is_modifier_alone(unsigned keycode) { return keycode >= RETROK_NUMLOCK && keycode <= RETROK_COMPOSE; }

void RETRO_CALLCONV on_key(bool down, unsigned keycode, std::uint32_t character, std::uint16_t) {
    if (!down || g_run != Run::running) return;
    if (keycode == RETROK_UNKNOWN ? character != 0 : !is_modifier_alone(keycode)) memory_pc::press_key();
}

void send_silence() {
    if (g_audio_batch == nullptr) return;
    static const std::int16_t kSilence[2 * kMaxSamplesPerPass] = {};
    const auto due = [](std::uint64_t passes) {
        return passes * kSampleRate * frame_clock::kClocksPerFrame / frame_clock::kDotClock;
    };
    g_audio_batch(kSilence, static_cast<std::size_t>(due(g_passes) - due(g_passes - 1)));
}

}  // namespace

// --- The memory PC's hooks.

namespace memory_pc {

// Right after each pass presented its frame: the frame in the frontend's
// format, for retro_run to hand over.
void show_frame_and_poll() {
    const std::uint32_t* rgb = colours();
    const std::uint8_t* screen = display();
    for (std::size_t i = 0; i < intro::kPixels; ++i) g_frame[i] = rgb[screen[i]];
}

void on_read_key() {}

// The process belongs to the frontend: leave the intro, back to retro_run.
void on_exit(std::uint8_t code) {
    write_log(RETRO_LOG_INFO, "the intro ended with return code %d", code);
    std::longjmp(g_exit, 1);
}

}  // namespace memory_pc

// --- libretro's entry points.

RETRO_API unsigned retro_api_version() { return RETRO_API_VERSION; }

// A frontend may pass a callback of its own again later, to ask the loaded
// core what content it takes (RetroArch does, for its menu): that one answers
// only such questions, so a running intro keeps the callback it was loaded
// with.
RETRO_API void retro_set_environment(retro_environment_t environ) {
    bool no_game = true;
    environ(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
    if (g_run != Run::none) return;
    g_environ = environ;
    retro_log_callback logging{};
    g_log = environ(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging) ? logging.log : nullptr;
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t video) { g_video = video; }
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t batch) { g_audio_batch = batch; }
RETRO_API void retro_set_input_poll(retro_input_poll_t poll) { g_input_poll = poll; }
RETRO_API void retro_set_input_state(retro_input_state_t state) { g_input_state = state; }

RETRO_API void retro_init() {}
RETRO_API void retro_deinit() { g_run = Run::none; }

RETRO_API void retro_get_system_info(retro_system_info* info) {
    *info = retro_system_info{};
    info->library_name = "bbs-intro";
    info->library_version = INTRO_VERSION;
    info->valid_extensions = "toml";
    // The board file is read from its path, bounded, as every host reads it.
    info->need_fullpath = true;
    info->block_extract = false;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    *info = retro_system_av_info{};
    info->geometry.base_width = info->geometry.max_width = intro::kWidth;
    info->geometry.base_height = info->geometry.max_height = intro::kHeight;
    info->geometry.aspect_ratio = 4.0f / 3.0f;
    info->timing.fps = frame_clock::kModeRate;
    info->timing.sample_rate = kSampleRate;
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API void retro_reset() {
    if (g_run != Run::none) start_intro();
}

RETRO_API bool retro_load_game(const retro_game_info* game) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!g_environ(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        write_log(RETRO_LOG_ERROR, "the frontend cannot show XRGB8888 pixels");
        return false;
    }
    std::string error;
    if (!take_board(game, error)) {
        report(error);
        return false;
    }
    retro_keyboard_callback keyboard{on_key};
    g_environ(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);
    start_intro();
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, size_t) { return false; }

RETRO_API void retro_unload_game() { g_run = Run::none; }

RETRO_API void retro_run() {
    g_input_poll();
    if (g_run == Run::running) {
        poll_buttons();
        ++g_passes;
        if (setjmp(g_exit) == 0) {
            if (intro::intro_frame()) intro::intro_finish();
        } else {
            g_run = Run::ended;
            g_environ(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
        }
        send_silence();
    }
    // Until the frontend has shut the core down, it keeps the last frame.
    g_video(g_frame, intro::kWidth, intro::kHeight, intro::kWidth * sizeof g_frame[0]);
}

RETRO_API unsigned retro_get_region() { return RETRO_REGION_NTSC; }

// No save states: the intro has nothing worth keeping but its frame count.
RETRO_API size_t retro_serialize_size() { return 0; }
RETRO_API bool retro_serialize(void*, size_t) { return false; }
RETRO_API bool retro_unserialize(const void*, size_t) { return false; }

RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API void* retro_get_memory_data(unsigned) { return nullptr; }
RETRO_API size_t retro_get_memory_size(unsigned) { return 0; }
