#include "platform/windows/picture.h"

#include <cstring>

namespace win {

void Picture::release() {
    if (dc_ != nullptr) {
        SelectObject(dc_, old_bitmap_);
        DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    bits_ = nullptr;
    width_ = height_ = 0;
}

void Picture::draw(HWND window, const std::uint8_t* screen, const std::uint32_t* colours) {
    RECT client;
    if (!GetClientRect(window, &client)) return;
    const int width = client.right - client.left, height = client.bottom - client.top;
    if (width < 1 || height < 1) return;  // minimised
    if (width != width_ || height != height_ || bits_ == nullptr) {
        release();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;  // bytes B, G, R, 0: 0x00RRGGBB
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        dc_ = CreateCompatibleDC(nullptr);
        if (bitmap_ == nullptr || dc_ == nullptr || bits == nullptr) {
            release();
            return;
        }
        old_bitmap_ = SelectObject(dc_, bitmap_);
        bits_ = static_cast<std::uint32_t*>(bits);
        width_ = width;
        height_ = height;
        std::memset(bits_, 0, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
        scaler_.resize(width, height);
        all_ = true;
    }
    GdiFlush();  // GDI is done with the bitmap before it is written
    const scaling::Layout& l = scaler_.layout();
    scaler_.draw(screen, colours, bits_ + static_cast<std::ptrdiff_t>(l.y) * width_ + l.x,
                 static_cast<std::ptrdiff_t>(width_) * 4);
    HDC target = GetDC(window);
    if (target == nullptr) return;
    if (all_) {
        BitBlt(target, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
    } else {
        BitBlt(target, l.x, l.y, l.width, l.height, dc_, l.x, l.y, SRCCOPY);
    }
    ReleaseDC(window, target);
    all_ = false;
}

}  // namespace win
