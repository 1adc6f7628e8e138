// bbs-intro.scr: the intro as a Windows screensaver, started by Windows as
//   /s         full screen on every monitor, until a key, a mouse button or
//              the mouse moving more than a few pixels: status 0
//   /p HWND    in the preview box of the Screen Saver settings: a child of
//              window HWND, until that window closes: status 0
//   /c[:HWND]  the settings dialog, owned by window HWND: which board file
//              the screensaver shows, chosen and stored for this user
//   (nothing)  as /c
// Letters in either case, after '/' or '-'; a window's number after a blank
// or a ':' ("/p 1234", "/p:1234"). The board file chosen in the dialog is
// kept under HKEY_CURRENT_USER\Software\bbs-intro as the value Board; /s and
// /p show that board, or the program's own when there is none or it is
// refused now (a screensaver shows no message when it starts).
#include <windows.h>
#include <commdlg.h>

#include <cstdlib>
#include <cstdint>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "platform/shared/board_file.h"
#include "platform/shared/plain_text.h"
#include "platform/windows/console.h"
#include "platform/windows/host.h"
#include "platform/windows/picture.h"
#include "platform/windows/resources.h"

namespace {

constexpr wchar_t kKey[] = L"Software\\bbs-intro";
constexpr wchar_t kValue[] = L"Board";
constexpr wchar_t kClass[] = L"bbs-intro screensaver";
// How far the mouse may move before it ends the screensaver, in pixels.
constexpr int kMouseSlack = 4;
// The longest board path kept: Windows' own limit on a path.
constexpr DWORD kMaxPath = 32767;

int fail(const std::string& line) {
    win::say(win::Stream::error, "bbs-intro.scr: " + plain_text::of(line) + "\n");
    return 2;
}

// --- The stored board file.

std::wstring stored_board() {
    std::wstring path(kMaxPath + 1, L'\0');
    DWORD bytes = static_cast<DWORD>(path.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, path.data(), &bytes) != ERROR_SUCCESS) {
        return {};
    }
    path.resize(wcsnlen(path.c_str(), path.size()));
    return path;
}

bool store_board(const std::wstring& path) {
    if (path.empty()) {
        const LSTATUS s = RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
        return s == ERROR_SUCCESS || s == ERROR_FILE_NOT_FOUND;
    }
    return RegSetKeyValueW(HKEY_CURRENT_USER, kKey, kValue, REG_SZ, path.c_str(),
                           static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

// The stored board, loaded where it is still good.
void load_stored_board() {
    const std::wstring path = stored_board();
    std::string ignored;
    if (!path.empty()) board_file::load(win::narrow(path), ignored);
}

// --- /s and /p: the windows the intro is shown in.

struct Shown {
    HWND window;
    std::unique_ptr<win::Picture> picture;
};
std::vector<Shown> g_shown;
bool g_ended = false;
HWND g_parent = nullptr;  // /p: the preview box
POINT g_mouse_start{};

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    const bool full_screen = g_parent == nullptr;
    switch (message) {
        case WM_KEYDOWN: case WM_SYSKEYDOWN:
        case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_XBUTTONDOWN:
            if (full_screen) g_ended = true;
            return 0;
        case WM_MOUSEMOVE: {
            POINT now;
            if (full_screen && GetCursorPos(&now) &&
                (std::abs(now.x - g_mouse_start.x) > kMouseSlack || std::abs(now.y - g_mouse_start.y) > kMouseSlack)) {
                g_ended = true;
            }
            return 0;
        }
        case WM_SETCURSOR:
            if (full_screen) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_SYSCOMMAND:  // no screensaver over the screensaver, no monitor power-down menu
            if (full_screen && ((w & 0xFFF0) == SC_SCREENSAVE || (w & 0xFFF0) == SC_CLOSE)) return 0;
            break;
        case WM_CLOSE:
        case WM_DESTROY:
            g_ended = true;
            break;
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            for (Shown& s : g_shown) {
                if (s.window == window) s.picture->redraw_all();
            }
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, w, l);
}

bool register_class() {
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = kClass;
    return RegisterClassExW(&type) != 0;
}

bool add_window(DWORD ex_style, DWORD style, const RECT& place, HWND parent) {
    const std::wstring title = win::wide(board_file::entry_utf8(intro::Field::name));
    HWND window = CreateWindowExW(ex_style, kClass, title.c_str(), style, place.left, place.top,
                                  place.right - place.left, place.bottom - place.top, parent, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return false;
    g_shown.push_back({window, std::make_unique<win::Picture>()});
    ShowWindow(window, SW_SHOW);
    return true;
}

BOOL CALLBACK add_monitor(HMONITOR, HDC, LPRECT place, LPARAM) {
    add_window(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WS_POPUP, *place, nullptr);
    return TRUE;
}

void show(const std::uint8_t* screen, const std::uint32_t* colours) {
    win::pump_messages();
    if (g_parent != nullptr && !g_shown.empty()) {
        // The preview box may change its size: the child follows.
        RECT box, mine;
        if (GetClientRect(g_parent, &box) && GetClientRect(g_shown[0].window, &mine) &&
            (box.right != mine.right || box.bottom != mine.bottom)) {
            MoveWindow(g_shown[0].window, 0, 0, box.right, box.bottom, FALSE);
        }
    }
    for (Shown& s : g_shown) s.picture->draw(s.window, screen, colours);
}

bool key_waiting() {
    win::pump_messages();
    if (g_parent != nullptr && !IsWindow(g_parent)) g_ended = true;
    return g_ended;
}

void read_key() {}

void close() {
    for (Shown& s : g_shown) {
        s.picture->release();
        if (IsWindow(s.window)) DestroyWindow(s.window);
    }
    g_shown.clear();
}

const paced_loop::Device kDevice{show, key_waiting, read_key, close, 0};

int run_full_screen() {
    load_stored_board();
    if (!register_class()) return fail("cannot register the screensaver's window class");
    GetCursorPos(&g_mouse_start);
    EnumDisplayMonitors(nullptr, nullptr, add_monitor, 0);
    if (g_shown.empty()) {
        RECT all{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
        all.right = all.left + GetSystemMetrics(SM_CXVIRTUALSCREEN);
        all.bottom = all.top + GetSystemMetrics(SM_CYVIRTUALSCREEN);
        if (!add_window(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, WS_POPUP, all, nullptr)) {
            return fail("cannot open a full-screen window (Windows error " + std::to_string(GetLastError()) + ")");
        }
    }
    SetForegroundWindow(g_shown[0].window);
    g_ended = false;
    win::play(kDevice);
}

int run_preview(HWND parent) {
    load_stored_board();
    RECT box;
    if (!IsWindow(parent) || !GetClientRect(parent, &box)) {
        return fail("/p: no window " + std::to_string(reinterpret_cast<std::uintptr_t>(parent)) +
                    " to show the preview in");
    }
    if (!register_class()) return fail("cannot register the screensaver's window class");
    g_parent = parent;
    if (!add_window(0, WS_CHILD | WS_VISIBLE, box, parent)) {
        return fail("cannot open the preview in window " + std::to_string(reinterpret_cast<std::uintptr_t>(parent)) +
                    " (Windows error " + std::to_string(GetLastError()) + ")");
    }
    g_ended = false;
    win::play(kDevice);
}

// --- /c: the settings dialog.

std::wstring g_chosen;  // the board file shown in the dialog; empty: the program's own

// The board's name as the dialog shows it: the file's entry, or the program's own.
std::string name_of(const board_file::Board* board) {
    const int field = static_cast<int>(intro::Field::name);
    std::string name = board_file::default_entry(field);
    if (board != nullptr && board->fields[field].given) {
        name = board_file::to_utf8(board->fields[field].codes, board->fields[field].length);
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    return name;
}

void show_choice(HWND dialog, const board_file::Board* board) {
    const std::wstring path = g_chosen.empty() ? L"(none: the program's own board)" : g_chosen;
    SetDlgItemTextW(dialog, IDC_BOARD_PATH, path.c_str());
    SetDlgItemTextW(dialog, IDC_BOARD_NAME, win::wide("Shows the " + name_of(board) + " BBS intro").c_str());
}

// Reads `path`; true and `board` filled when it is a good board file, else
// the refusal in a message box.
bool check(HWND dialog, const std::wstring& path, board_file::Board& board) {
    std::vector<board_file::Problem> problems;
    if (board_file::read_file(win::narrow(path), board, problems)) return true;
    const std::string line = problems.empty() ? "cannot read it" : problems.front().line;
    MessageBoxW(dialog, win::wide(plain_text::of(line)).c_str(), L"bbs-intro", MB_OK | MB_ICONERROR);
    return false;
}

void choose(HWND dialog) {
    std::wstring file(kMaxPath + 1, L'\0');
    OPENFILENAMEW ask{};
    ask.lStructSize = sizeof ask;
    ask.hwndOwner = dialog;
    ask.lpstrFilter = L"Board files (*.toml)\0*.toml\0All files\0*.*\0";
    ask.lpstrFile = file.data();
    ask.nMaxFile = kMaxPath;
    ask.lpstrTitle = L"The board file to show";
    ask.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    if (!GetOpenFileNameW(&ask)) return;
    file.resize(wcsnlen(file.c_str(), file.size()));
    static board_file::Board board;
    if (!check(dialog, file, board)) return;
    g_chosen = file;
    show_choice(dialog, &board);
}

INT_PTR CALLBACK settings(HWND dialog, UINT message, WPARAM w, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            g_chosen = stored_board();
            static board_file::Board board;
            std::vector<board_file::Problem> problems;
            const bool good = !g_chosen.empty() && board_file::read_file(win::narrow(g_chosen), board, problems);
            show_choice(dialog, good ? &board : nullptr);
            if (!g_chosen.empty() && !good) {
                SetDlgItemTextW(dialog, IDC_BOARD_NAME,
                                win::wide("Refused, the program's own board is shown: " +
                                          plain_text::of(problems.empty() ? "" : problems.front().line))
                                    .c_str());
            }
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(w)) {
                case IDC_CHOOSE:
                    choose(dialog);
                    return TRUE;
                case IDC_OWN_BOARD:
                    g_chosen.clear();
                    show_choice(dialog, nullptr);
                    return TRUE;
                case IDOK:
                    if (!store_board(g_chosen)) {
                        MessageBoxW(dialog, L"Cannot store the choice under HKEY_CURRENT_USER\\Software\\bbs-intro.",
                                    L"bbs-intro", MB_OK | MB_ICONERROR);
                        return TRUE;
                    }
                    EndDialog(dialog, IDOK);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, IDCANCEL);
                    return TRUE;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return FALSE;
}

int run_settings(HWND owner) {
    if (owner != nullptr && !IsWindow(owner)) owner = nullptr;
    const INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETTINGS), owner,
                                           settings, 0);
    if (result == -1 || result == 0) {
        return fail("cannot open the settings dialog (Windows error " + std::to_string(GetLastError()) + ")");
    }
    return 0;
}

// --- The command line.

// A window's number, decimal as Windows writes it; false for anything else.
bool window_number(const std::string& text, HWND& window) {
    if (text.empty() || text.size() > 20) return false;
    std::uintptr_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        const auto digit = static_cast<std::uintptr_t>(c - '0');
        if (value > (UINTPTR_MAX - digit) / 10) return false;  // past any window's number
        value = value * 10 + digit;
    }
    window = reinterpret_cast<HWND>(value);
    return value != 0;
}

constexpr const char* kUsage =
    "Usage: bbs-intro.scr /s | /p HWND | /c[:HWND]\n"
    "Shows the intro as a screensaver: /s full screen on every monitor, /p in the\n"
    "preview box HWND, /c (or nothing) the settings that choose its board file.\n";

}  // namespace

int main() {
    const std::vector<std::string> args = win::arguments();
    if (args.size() <= 1) return run_settings(nullptr);
    const std::string& first = args[1];
    const bool more = args.size() > 2;
    if (args.size() > 3 || first.size() < 2 || (first[0] != '/' && first[0] != '-') ||
        (first.size() > 2 && first[2] != ':')) {
        return fail("unknown argument '" + first + "': give /s, /p HWND or /c");
    }
    const char what = static_cast<char>(first[1] | 0x20);  // either case
    const std::string attached = first.size() > 2 ? first.substr(3) : "";
    HWND window = nullptr;
    switch (what) {
        case 's':
            if (first.size() > 2 || more) break;
            return run_full_screen();
        case 'p':
            if (!window_number(first.size() > 2 ? attached : more ? args[2] : "", window) ||
                (first.size() > 2 && more)) {
                return fail("/p needs the number of the window to show the preview in, as /p 1234 or /p:1234");
            }
            return run_preview(window);
        case 'c':
            if (first.size() > 2 || more) {
                if (!window_number(first.size() > 2 ? attached : args[2], window) || (first.size() > 2 && more)) {
                    return fail("/c takes the number of the window that owns the dialog, as /c:1234");
                }
            }
            return run_settings(window);
        case 'a':  // the password of Windows 95's screensavers: none here
            return 0;
        case '?': case 'h':
            return win::say(win::Stream::output, kUsage) ? 0 : 2;
        default:
            break;
    }
    std::string shown = first;
    for (std::size_t i = 2; i < args.size(); ++i) shown += " " + args[i];
    return fail("unknown argument '" + shown + "': give /s, /p HWND or /c");
}
