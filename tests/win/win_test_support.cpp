// Scheduling work inside modal runs and reading window properties for the Win32 tests.
#include "win_test_support.h"

#include <map>
#include <unordered_map>
#include <vector>
#include <memory>

namespace {

struct Pending {
    std::function<bool()> condition;
    std::function<void()> work;
    // Compared with GetTickCount in OnTimer. CallSoon sets it to 0 and leaves condition empty, so
    // its work runs on the first tick.
    DWORD deadline;
};

// Keyed by the id SetTimer returns for a thread timer. An entry lives from scheduling until
// OnTimer removes it just before running its work.
std::map<UINT_PTR, std::unique_ptr<Pending>> pendingWork;

// One timer procedure serves every scheduled item. It runs from whatever message loop is
// dispatching on the thread, including a modal one.
void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
    auto found = pendingWork.find(id);
    // An id with no entry has nothing left to run, so its timer is stopped to keep it from firing
    // again.
    if (found == pendingWork.end()) {
        KillTimer(nullptr, id);
        return;
    }
    Pending *pending = found->second.get();
    const bool ready = !pending->condition || pending->condition();
    // Not ready and not past the deadline means waiting for the next tick. WhenReady(cond, work,
    // 5000) started at tick 1000 has deadline 6000, so at tick 6010 work runs even if cond still
    // returns false.
    if (!ready && GetTickCount() < pending->deadline) {
        return;
    }
    // The timer is killed and the entry erased before work runs, because work may start a nested
    // message loop that dispatches this timer again; it would then find the same entry and run
    // work twice. Moving ownership into owned keeps the Pending alive after the map lets go of it.
    KillTimer(nullptr, id);
    std::unique_ptr<Pending> owned = std::move(found->second);
    pendingWork.erase(found);
    owned->work(); // may enter a nested modal run
}

} // namespace

void CallSoon(std::function<void()> work, UINT delayMs) {
    auto pending = std::make_unique<Pending>();
    pending->work = std::move(work);
    pending->deadline = 0;
    // With a null window SetTimer picks a fresh id, which is the key OnTimer looks up.
    const UINT_PTR id = SetTimer(nullptr, 0, delayMs, OnTimer);
    pendingWork[id] = std::move(pending);
}

void WhenReady(std::function<bool()> condition, std::function<void()> work, UINT timeoutMs) {
    auto pending = std::make_unique<Pending>();
    pending->condition = std::move(condition);
    pending->work = std::move(work);
    pending->deadline = GetTickCount() + timeoutMs;
    // Polls every 10 ms whatever timeoutMs is.
    const UINT_PTR id = SetTimer(nullptr, 0, 10, OnTimer);
    pendingWork[id] = std::move(pending);
}

std::wstring ClassOf(HWND hwnd) {
    // Names longer than 255 characters come back truncated. The zeroed buffer gives an empty
    // string if GetClassNameW fails.
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

std::wstring TextOf(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    // The extra character is for the terminator GetWindowTextW writes. A window with no text gives
    // length 0, a one-character buffer and an empty result.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const int copied = GetWindowTextW(hwnd, text.data(), length + 1);
    // Trims to the characters actually copied, so the string never ends with the terminator or
    // unused slots.
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

RECT RectInParent(HWND hwnd) {
    RECT rect = {};
    GetWindowRect(hwnd, &rect);
    // Treats the RECT as two POINTs (top-left, bottom-right) and maps them from screen to the
    // parent's client coordinates. For a window without a parent, GetParent gives null and the
    // mapping leaves screen coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

namespace {

// Returns false when WM_GETFONT gives null (the control uses the system font). Otherwise it fills
// logical from the font object and metrics with the font selected into the window's DC, restoring
// the previous font before releasing the DC.
bool FontMetricsOf(HWND hwnd, TEXTMETRICW *metrics, LOGFONTW *logical) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    if (font == nullptr) {
        return false;
    }
    GetObjectW(font, sizeof(*logical), logical);
    HDC dc = GetDC(hwnd);
    HGDIOBJ previous = SelectObject(dc, font);
    GetTextMetricsW(dc, metrics);
    SelectObject(dc, previous);
    ReleaseDC(hwnd, dc);
    return true;
}

} // namespace

int FontHeightOf(HWND hwnd) {
    TEXTMETRICW metrics = {};
    LOGFONTW logical = {};
    // Negates lfHeight: a font created with lfHeight -16 gives 16, and one created with a positive
    // cell height comes back negative. The result is 0 when the control reports no font.
    return FontMetricsOf(hwnd, &metrics, &logical) ? -logical.lfHeight : 0;
}

LONG FontWeightOf(HWND hwnd) {
    TEXTMETRICW metrics = {};
    LOGFONTW logical = {};
    return FontMetricsOf(hwnd, &metrics, &logical) ? logical.lfWeight : 0;
}

std::wstring FontFaceOf(HWND hwnd) {
    TEXTMETRICW metrics = {};
    LOGFONTW logical = {};
    return FontMetricsOf(hwnd, &metrics, &logical) ? std::wstring(logical.lfFaceName) : std::wstring();
}

HWND FindOwnWindow(const wchar_t *className, const wchar_t *title) {
    struct Search {
        const wchar_t *className;
        const wchar_t *title;
        HWND found;
    } search = {className, title, nullptr};
    // EnumThreadWindows visits only top-level windows of the calling thread. A null className or
    // title matches any, and the first visible match ends the enumeration by returning FALSE.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto *s = reinterpret_cast<Search *>(param);
            if ((s->className == nullptr || ClassOf(hwnd) == s->className) &&
                (s->title == nullptr || TextOf(hwnd) == s->title) && IsWindowVisible(hwnd)) {
                s->found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring ReadAndCloseMessageBox(HWND box) {
    // The text is read before IDOK is posted, since the box and its controls go away once it
    // handles the command. Posting rather than sending lets this return while the box is still
    // open.
    std::wstring text = TextOf(GetDlgItem(box, 0xFFFF));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return text;
}

COLORREF ScreenPixel(HWND hwnd, int x, int y) {
    HDC window = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(window);
    // Copies one pixel into a 1x1 memory bitmap and reads it there. The bitmap is deselected
    // before DeleteObject because a selected bitmap cannot be deleted.
    HBITMAP pixel = CreateCompatibleBitmap(window, 1, 1);
    HGDIOBJ previous = SelectObject(memory, pixel);
    BitBlt(memory, 0, 0, 1, 1, window, x, y, SRCCOPY);
    const COLORREF colour = GetPixel(memory, 0, 0);
    SelectObject(memory, previous);
    DeleteObject(pixel);
    DeleteDC(memory);
    ReleaseDC(hwnd, window);
    return colour;
}

std::vector<COLORREF> ClientPixels(HWND hwnd, int *width) {
    RECT rect = {};
    GetClientRect(hwnd, &rect);
    // width is reported even when the client area is empty.
    if (width != nullptr) {
        *width = rect.right;
    }
    if (rect.right <= 0 || rect.bottom <= 0) {
        return {};
    }
    // Forces a synchronous repaint of the window and its children so the copy shows their current
    // state.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = rect.right;
    // A negative height makes the DIB top-down, so pixels[0] is the top-left and row y starts at
    // index y * width.
    info.bmiHeader.biHeight = -rect.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC window = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(window);
    HBITMAP copy = CreateDIBSection(window, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, rect.right, rect.bottom, window, 0, 0, SRCCOPY);
    // Makes sure the BitBlt has been carried out before bits is read through the raw pointer.
    GdiFlush();
    std::vector<COLORREF> result;
    const auto *pixels = static_cast<const uint32_t *>(bits);
    // A null pixels means CreateDIBSection gave no bits, and result stays empty. Example:
    // 0x00FF8000 becomes RGB(0xFF, 0x80, 0x00).
    for (size_t i = 0; pixels != nullptr && i < static_cast<size_t>(rect.right) * rect.bottom; ++i) {
        // DIB pixels are 0x00RRGGBB; COLORREF is 0x00BBGGRR.
        result.push_back(RGB((pixels[i] >> 16) & 0xFF, (pixels[i] >> 8) & 0xFF, pixels[i] & 0xFF));
    }
    SelectObject(memory, previous);
    DeleteObject(copy);
    DeleteDC(memory);
    ReleaseDC(hwnd, window);
    return result;
}

DominantColourResult DominantColour(HWND hwnd, bool outsideChildren) {
    DominantColourResult result;
    std::vector<RECT> children;
    // Collects direct children only; RectInParent puts their rects in this window's client
    // coordinates, the same as pixel positions. With outsideChildren false the loop never runs.
    for (HWND child = GetWindow(hwnd, GW_CHILD); outsideChildren && child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (IsWindowVisible(child)) {
            children.push_back(RectInParent(child));
        }
    }
    int width = 0;
    const std::vector<COLORREF> pixels = ClientPixels(hwnd, &width);
    std::unordered_map<COLORREF, int> counts;
    int counted = 0;
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Turns the index into a position: width 100 and i 250 give (50, 2). PtInRect leaves out
        // the right and bottom edges.
        const POINT point = {static_cast<LONG>(i % width), static_cast<LONG>(i / width)};
        bool covered = false;
        for (const RECT &child : children) {
            covered = covered || PtInRect(&child, point);
        }
        if (!covered) {
            ++counts[pixels[i]];
            ++counted;
        }
    }
    // The strict comparison keeps the first colour to reach the top count in unordered_map
    // iteration order, which is unspecified, so a tie can go either way.
    int best = 0;
    for (const auto &[colour, count] : counts) {
        if (count > best) {
            best = count;
            result.colour = colour;
        }
    }
    // With no counted pixels, colour stays CLR_INVALID and share is 0. 600 of 800 counted pixels
    // gives 0.75.
    result.share = counted > 0 ? static_cast<double>(best) / counted : 0;
    return result;
}
