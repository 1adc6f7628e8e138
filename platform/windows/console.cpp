#include "platform/windows/console.h"

#include <windows.h>
#include <shellapi.h>

namespace win {
namespace {

// A handle that leads somewhere: a console, a pipe or a file.
bool usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

bool write_to(HANDLE handle, const std::string& text) {
    DWORD mode;
    if (GetConsoleMode(handle, &mode)) {  // a console takes UTF-16
        const std::wstring w = wide(text);
        DWORD written = 0;
        return WriteConsoleW(handle, w.data(), static_cast<DWORD>(w.size()), &written, nullptr) &&
               written == w.size();
    }
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written, nullptr) ||
            written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

}  // namespace

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}

std::vector<std::string> arguments() {
    std::vector<std::string> out;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (list == nullptr) return {"bbs-intro"};
    for (int i = 0; i < count; ++i) out.push_back(narrow(list[i]));
    LocalFree(list);
    return out;
}

bool say(Stream stream, const std::string& text) {
    const DWORD which = stream == Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE;
    HANDLE handle = GetStdHandle(which);
    if (usable(handle)) return write_to(handle, text);
    // Started from a console without its handles: that console.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (usable(console)) {
            // The prompt came back when this program started: a new line first.
            const bool ok = write_to(console, "\n" + text);
            CloseHandle(console);
            FreeConsole();
            return ok;
        }
        FreeConsole();
    }
    std::string shown = text;
    while (!shown.empty() && shown.back() == '\n') shown.pop_back();
    const UINT icon = stream == Stream::error ? MB_ICONERROR : MB_ICONINFORMATION;
    return MessageBoxW(nullptr, wide(shown).c_str(), L"bbs-intro", MB_OK | icon | MB_SETFOREGROUND) != 0;
}

}  // namespace win
