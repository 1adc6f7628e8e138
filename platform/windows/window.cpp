#include "platform/windows/window.h"

#include <windows.h>

#include "common/types.h"
#include "platform/windows/console.h"
#include "platform/windows/picture.h"
#include "platform/shared/window_size.h"

namespace win::window {
namespace {

constexpr wchar_t kClass[] = L"bbs-intro";
constexpr int kWindowWidth = window_size::kWidth, kWindowHeight = window_size::kHeight;

HWND g_window = nullptr;
bool g_full_screen = true;
Picture g_picture;
unsigned g_keys = 0;
const std::uint8_t* g_screen = nullptr;  // the last screen shown, for WM_PAINT
const std::uint32_t* g_colours = nullptr;

bool makes_keystroke(WPARAM key) {
    switch (key) {
        case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT:
        case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
        case VK_MENU: case VK_LMENU: case VK_RMENU:
        case VK_LWIN: case VK_RWIN: case VK_APPS:
        case VK_CAPITAL: case VK_NUMLOCK: case VK_SCROLL:
            return false;
        default:
            return true;
    }
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:  // F10, and keys with Alt
            if (makes_keystroke(w)) ++g_keys;
            return 0;
        case WM_SYSCHAR:  // no menu beep for Alt+key
            return 0;
        case WM_CLOSE:
            ++g_keys;
            return 0;
        case WM_ERASEBKGND:
            return 1;  // the picture draws its own black
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            g_picture.redraw_all();
            if (g_screen != nullptr) g_picture.draw(window, g_screen, g_colours);
            return 0;
        }
        case WM_SETCURSOR:
            if (g_full_screen && LOWORD(l) == HTCLIENT) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_GETMINMAXINFO: {
            RECT least{0, 0, intro::kWidth, intro::kWidth * 3 / 4};
            AdjustWindowRectEx(&least, WS_OVERLAPPEDWINDOW, FALSE, 0);
            auto* info = reinterpret_cast<MINMAXINFO*>(l);
            info->ptMinTrackSize = {least.right - least.left, least.bottom - least.top};
            return 0;
        }
        default:
            break;
    }
    return DefWindowProcW(window, message, w, l);
}

void show(const std::uint8_t* screen, const std::uint32_t* colours) {
    pump_messages();
    g_screen = screen;
    g_colours = colours;
    if (g_window != nullptr) g_picture.draw(g_window, screen, colours);
}

bool key_waiting() {
    pump_messages();
    return g_keys > 0;
}

void read_key() {
    pump_messages();
    if (g_keys > 0) --g_keys;
}

void close() {
    g_picture.release();
    if (g_window != nullptr) DestroyWindow(g_window);
    g_window = nullptr;
}

}  // namespace

bool open(bool full_screen, const std::string& title, std::string& error) {
    g_full_screen = full_screen;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW type{};
    type.cbSize = sizeof type;
    type.style = CS_HREDRAW | CS_VREDRAW;
    type.lpfnWndProc = procedure;
    type.hInstance = instance;
    type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    type.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    type.lpszClassName = kClass;
    if (RegisterClassExW(&type) == 0) {
        error = "cannot register the window's class (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD style = WS_OVERLAPPEDWINDOW;
    RECT place{0, 0, kWindowWidth, kWindowHeight};
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    if (full_screen) {
        style = WS_POPUP;
        HMONITOR monitor = MonitorFromWindow(GetForegroundWindow(), MONITOR_DEFAULTTOPRIMARY);
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!GetMonitorInfoW(monitor, &info)) {
            error = "cannot find the monitor to go full screen on; try bbs-intro --window";
            return false;
        }
        place = info.rcMonitor;
        x = place.left;
        y = place.top;
    } else {
        AdjustWindowRectEx(&place, style, FALSE, 0);
    }
    g_window = CreateWindowExW(0, kClass, wide(title).c_str(), style, x, y, place.right - place.left,
                               place.bottom - place.top, nullptr, nullptr, instance, nullptr);
    if (g_window == nullptr) {
        error = std::string(full_screen ? "cannot go full screen" : "cannot open a 960 x 720 window") +
                " (Windows error " + std::to_string(GetLastError()) + ")" +
                (full_screen ? "; try bbs-intro --window" : "");
        return false;
    }
    ShowWindow(g_window, SW_SHOW);
    SetForegroundWindow(g_window);
    g_keys = 0;
    return true;
}

extern const paced_loop::Device device{show, key_waiting, read_key, close, 1};

}  // namespace win::window
