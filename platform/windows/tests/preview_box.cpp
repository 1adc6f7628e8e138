// The tests' stand-in for the preview box of the Screen Saver settings: a
// window with a 304 x 228 client area, its number (HWND, decimal) on
// standard output, until a key or a close request ends it with status 0.
// When a child window appears in it, a line "child CLASS WIDTHxHEIGHT" (its
// class and client size) follows: Wine draws a child that another process
// made into nothing that a screenshot shows, so the tests see it this way.
#include <windows.h>

#include <cstdint>
#include <cstdio>

namespace {

void say(const char* text, int n) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(n), &written, nullptr);
}

bool g_child_told = false;

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
        case WM_KEYDOWN:
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_TIMER: {
            HWND child = GetWindow(window, GW_CHILD);
            RECT box;
            wchar_t name[64];
            if (g_child_told || child == nullptr || !GetClientRect(child, &box) ||
                GetClassNameW(child, name, 64) == 0) {
                return 0;
            }
            char line[160];
            const int n = std::snprintf(line, sizeof line, "child %ls %ldx%ld\n", name, box.right, box.bottom);
            say(line, n);
            g_child_told = true;
            return 0;
        }
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, w, l);
    }
}

}  // namespace

int main() {
    WNDCLASSW type{};
    type.lpfnWndProc = procedure;
    type.hInstance = GetModuleHandleW(nullptr);
    type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    type.lpszClassName = L"preview box";
    if (RegisterClassW(&type) == 0) return 2;
    RECT place{0, 0, 304, 228};
    AdjustWindowRect(&place, WS_OVERLAPPEDWINDOW, FALSE);
    HWND window = CreateWindowW(L"preview box", L"preview box", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40,
                                place.right - place.left, place.bottom - place.top, nullptr, nullptr,
                                type.hInstance, nullptr);
    if (window == nullptr) return 2;
    ShowWindow(window, SW_SHOW);
    char number[32];
    say(number, std::snprintf(number, sizeof number, "%llu\n",
                              static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window))));
    SetTimer(window, 1, 100, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
