/*
 * Drives the program under test from outside through Win32 and builds the inputs its journeys
 * need. Each recipe step posts a menu command to the main window, waits for the dialog it opens by
 * class and title, fills and clicks its controls, then waits for it to close. A step returns false
 * at its first failed stage. Around the steps sit helpers that make a gradient BMP, read and write
 * whole files, turn build paths into Wine paths, and swap the picture address in a sample page.
 * Others set the clipboard as another program would and type Ctrl+V, and ScreenPixels reads a
 * screenshot through GDI+ functions looked up at run time.
 */
#include "recipe_steps.h"

#include <shlobj.h>

#include "menu_mode.h"
#include "resources/resource_ids.h"

#include <dlgs.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace e2e {

namespace {

const wchar_t kEntryTitle[] = L"Introduce Datos";
const wchar_t kPictureDialogTitle[] = L"Navegador de ficheros para imagen";

// Writes the low `width` bytes of `value` little-endian at `at`, for example 0x0102 with width 2
// gives 02 then 01; the caller keeps at + width within the vector.
void PutLE(std::vector<uint8_t> &bytes, size_t at, uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

} // namespace

bool WriteFileBytes(const std::wstring &path, const std::vector<uint8_t> &bytes) {
    // trunc replaces an existing file; going through std::filesystem::path keeps a wide name
    // intact when it is opened.
    std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream state reports a failed open and a failed write alike.
    return static_cast<bool>(out);
}

std::vector<uint8_t> ReadFileBytes(const std::wstring &path) {
    std::ifstream in(std::filesystem::path(path), std::ios::binary);
    // A file that cannot be opened leaves the stream failed, so both iterators compare equal and
    // the vector is empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> GradientBmp(int32_t width, int32_t height, uint8_t red) {
    // Rows are padded to a multiple of 4 bytes; width 5 gives 15 + 3 = 18, masked down to 16.
    const uint32_t row = static_cast<uint32_t>(width * 3 + 3) & ~3u;
    const uint32_t pixels = row * static_cast<uint32_t>(height);
    // 54 is the 14-byte file header plus the 40-byte info header; zero-filled, so compression
    // (offset 30) means uncompressed and row padding is zero.
    std::vector<uint8_t> bmp(54 + pixels);
    bmp[0] = 'B';
    bmp[1] = 'M';
    // Fields by offset: 2 file size, 10 start of pixels, 14 info header size, 18 and 22 width and
    // height, 26 planes, 28 bits per pixel, 34 pixel bytes.
    PutLE(bmp, 2, static_cast<uint32_t>(bmp.size()), 4);
    PutLE(bmp, 10, 54, 4);
    PutLE(bmp, 14, 40, 4);
    PutLE(bmp, 18, static_cast<uint32_t>(width), 4);
    PutLE(bmp, 22, static_cast<uint32_t>(height), 4);
    PutLE(bmp, 26, 1, 2);
    PutLE(bmp, 28, 24, 2);
    PutLE(bmp, 34, pixels, 4);
    // A positive height stores rows bottom-up, so y = 0 is the bottom row and green grows toward
    // the top.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t *line = &bmp[54 + static_cast<size_t>(y) * row];
        for (int32_t x = 0; x < width; ++x) {
            // Bytes go blue, green, red; x * 255 / width never reaches 255, so width 4 gives 0,
            // 63, 127, 191.
            line[x * 3] = static_cast<uint8_t>(x * 255 / width);      // blue
            line[x * 3 + 1] = static_cast<uint8_t>(y * 255 / height); // green
            line[x * 3 + 2] = red;
        }
    }
    return bmp;
}

bool EnterText(const AppProcess &app, HWND main, UINT command, int textId, int acceptId, const std::wstring &text) {
    if (!PostCommand(main, command)) {
        return false;
    }
    // "#32770" is the window class of standard dialogs; the title picks the entry dialog among
    // them.
    HWND dialog = WaitForWindow(app, L"#32770", kEntryTitle);
    return dialog != nullptr && SetControlText(Control(dialog, textId), text) && PostClick(Control(dialog, acceptId)) &&
           WaitForWindowGone(dialog);
}

bool EnterDishAndCategory(const AppProcess &app, HWND main, const std::wstring &name, int category) {
    if (!PostCommand(main, IDM_INSERT_DISH_CATEGORY)) {
        return false;
    }
    HWND dialog = WaitForWindow(app, L"#32770", kEntryTitle);
    // Each stage runs only when the one before it succeeded, so a failure leaves the dialog open
    // and nothing after it happens.
    return dialog != nullptr && SetControlText(Control(dialog, IDC_DISH_NAME_EDIT), name) &&
           ComboSelect(Control(dialog, IDC_CATEGORY_LIST), category) && Settle(dialog, 100) &&
           PostClick(Control(dialog, IDC_DISH_NAME_ACCEPT)) && WaitForWindowGone(dialog);
}

bool ChoosePicture(const AppProcess &app, HWND main, const std::wstring &path) {
    if (!PostCommand(main, IDM_INSERT_PICTURE)) {
        return false;
    }
    HWND dialog = WaitForWindow(app, L"#32770", kPictureDialogTitle);
    // cmb13 is the file name box of the common open dialog; posting WM_COMMAND with IDOK acts as
    // pressing its open button.
    return dialog != nullptr && SetControlText(Control(dialog, cmb13), path) &&
           PostMessageW(dialog, WM_COMMAND, IDOK, 0) && WaitForWindowGone(dialog);
}

ScreenPixels::ScreenPixels(const std::wstring &png) {
    library_ = LoadLibraryW(L"gdiplus.dll");
    if (library_ == nullptr) {
        return;
    }
    // Laid out as GDI+'s startup input, version 1, with no debug callback.
    struct StartupInput {
        UINT32 version = 1;
        void *callback = nullptr;
        BOOL suppressBackgroundThread = FALSE;
        BOOL suppressExternalCodecs = FALSE;
    } input;
    auto startup = reinterpret_cast<int(WINAPI *)(ULONG_PTR *, const StartupInput *, void *)>(
        reinterpret_cast<void *>(GetProcAddress(library_, "GdiplusStartup")));
    auto load = reinterpret_cast<int(WINAPI *)(const wchar_t *, void **)>(
        reinterpret_cast<void *>(GetProcAddress(library_, "GdipCreateBitmapFromFile")));
    getPixel_ = reinterpret_cast<int(WINAPI *)(void *, int, int, DWORD *)>(
        reinterpret_cast<void *>(GetProcAddress(library_, "GdipBitmapGetPixel")));
    dispose_ =
        reinterpret_cast<int(WINAPI *)(void *)>(reinterpret_cast<void *>(GetProcAddress(library_, "GdipDisposeImage")));
    shutdown_ = reinterpret_cast<void(WINAPI *)(ULONG_PTR)>(
        reinterpret_cast<void *>(GetProcAddress(library_, "GdiplusShutdown")));
    // Startup runs only once all five functions are found, so a missing one leaves the object
    // unloaded and nothing to shut down.
    if (startup == nullptr || load == nullptr || getPixel_ == nullptr || dispose_ == nullptr || shutdown_ == nullptr ||
        startup(&token_, &input, nullptr) != 0) {
        return;
    }
    // Set before loading so the destructor shuts GDI+ down even when the file fails to load.
    started_ = true;
    if (load(png.c_str(), &bitmap_) != 0) {
        bitmap_ = nullptr;
    }
}

// Releases in reverse order, image before GDI+ shutdown before the library; dispose_ and shutdown_
// are only called when the stage that needed them was reached.
ScreenPixels::~ScreenPixels() {
    if (bitmap_ != nullptr) {
        dispose_(bitmap_);
    }
    if (started_) {
        shutdown_(token_);
    }
    if (library_ != nullptr) {
        FreeLibrary(library_);
    }
}

COLORREF ScreenPixels::At(POINT p) const {
    DWORD argb = 0;
    if (bitmap_ == nullptr || getPixel_(bitmap_, p.x, p.y, &argb) != 0) {
        return CLR_INVALID;
    }
    // GDI+ packs ARGB as 0xAARRGGBB and COLORREF holds 0x00BBGGRR, so 0xFF102030 becomes RGB(0x10,
    // 0x20, 0x30) with alpha dropped.
    return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF);
}

bool ClientAreaOnScreen(HWND window, POINT &origin, SIZE &size) {
    RECT client = {};
    origin = {0, 0};
    // The client rectangle always starts at (0, 0), so its right and bottom are its size, and
    // converting (0, 0) to screen coordinates gives the origin. `size` is left untouched on
    // failure.
    if (window == nullptr || !GetClientRect(window, &client) || !ClientToScreen(window, &origin)) {
        return false;
    }
    size = {client.right, client.bottom};
    return true;
}

std::wstring WineFolder(const std::string &path) {
    // Widens each byte on its own, so the result carries the path's single bytes.
    std::wstring wide(path.begin(), path.end());
    if (!wide.empty() && wide[0] == L'/') {
        // An absolute Unix path gets drive Z:, so "/tmp/b" becomes "Z:\tmp\b"; relative paths only
        // have their slashes turned.
        wide = L"Z:" + wide;
    }
    for (wchar_t &c : wide) {
        c = c == L'/' ? L'\\' : c;
    }
    return wide;
}

namespace {

// Puts `bytes` on the clipboard as `format`, replacing what it held.
bool SetClipboardBytes(UINT format, const void *bytes, size_t size) {
    // The clipboard takes movable global memory; after SetClipboardData succeeds the system owns
    // it, so it is freed here only on failure.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    if (memory == nullptr) {
        return false;
    }
    memcpy(GlobalLock(memory), bytes, size);
    GlobalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return false;
    }
    // Emptying first drops every format held before, so the clipboard ends with this one alone.
    EmptyClipboard();
    const bool set = SetClipboardData(format, memory) != nullptr;
    CloseClipboard();
    if (!set) {
        GlobalFree(memory);
    }
    return set;
}

} // namespace

bool CopyFilesToClipboard(const std::vector<std::wstring> &files) {
    std::wstring list;
    for (const std::wstring &file : files) {
        // Each name ends in a null and one more null closes the list, so {"a", "b"} gives
        // a\0b\0\0, and an empty vector gives the closing null alone.
        list += file + L'\0';
    }
    list += L'\0';
    // Zero-filled, so the drop point and the non-client flag stay 0; pFiles is the offset of the
    // list from the start of the header.
    std::string bytes(sizeof(DROPFILES), '\0');
    auto *drop = reinterpret_cast<DROPFILES *>(bytes.data());
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    bytes.append(reinterpret_cast<const char *>(list.data()), list.size() * sizeof(wchar_t));
    return SetClipboardBytes(CF_HDROP, bytes.data(), bytes.size());
}

bool CopyTextToClipboard(const std::wstring &text) {
    // The + 1 carries the terminating null that CF_UNICODETEXT text needs.
    return SetClipboardBytes(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

bool CopyImageToClipboard(const std::vector<uint8_t> &bmpFile) {
    const size_t fileHeader = 14; // BITMAPFILEHEADER: a DIB on the clipboard starts at its info header
    // A file of 14 bytes or fewer is refused before the clipboard is touched.
    return bmpFile.size() > fileHeader &&
           SetClipboardBytes(CF_DIB, bmpFile.data() + fileHeader, bmpFile.size() - fileHeader);
}

bool PressCtrlV(HWND window) {
    SetForegroundWindow(window);
    // Windows may refuse to bring a window to the front, so the keys are only sent once it is
    // really the foreground window.
    if (!WaitUntil([window] { return GetForegroundWindow() == window; }, 5000)) {
        return false;
    }
    INPUT keys[4] = {};
    // Press Ctrl, press V, release V, release Ctrl; SendInput returns how many events it inserted,
    // so anything short of 4 is a failure.
    const WORD order[4][2] = {{VK_CONTROL, 0}, {'V', 0}, {'V', KEYEVENTF_KEYUP}, {VK_CONTROL, KEYEVENTF_KEYUP}};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = order[i][0];
        keys[i].ki.dwFlags = order[i][1];
    }
    return SendInput(4, keys, sizeof(INPUT)) == 4;
}

bool SaveRecipe(AppProcess &app, HWND main) {
    if (!PostCommand(main, IDM_SAVE_RECIPE)) {
        return false;
    }
    // Saving gets a far longer wait than the other message boxes.
    HWND saved = WaitForMessageBox(app, L"Programador", 120000);
    // WaitForMenuMode's result counts as success only when empty.
    return saved != nullptr && CloseMessageBox(saved) && WaitForMenuMode(app, main, MenuMode::Browsing).empty();
}

bool OpenFound(const AppProcess &app, HWND main, int categoryIndex, int count, int line) {
    if (!PostCommand(main, IDM_SEARCH_RECIPE)) {
        return false;
    }
    HWND search = WaitForWindow(app, L"#32770", L"Buscar Receta");
    if (search == nullptr || !ComboSelect(Control(search, IDC_SEARCH_CATEGORY), categoryIndex) ||
        !PostClick(Control(search, IDC_SEARCH_BUTTON))) {
        return false;
    }
    HWND box = WaitForMessageBox(app, L"Programador");
    if (box == nullptr || !CloseMessageBox(box)) {
        return false;
    }
    HWND results = Control(search, IDC_SEARCH_RESULTS);
    // An unreadable count counts as 0; the wait lasts until exactly `count` lines are shown before
    // line `line` is double-clicked.
    return WaitUntil([&] { return ListCount(results).value_or(0) == count; }) && ListDoubleClick(results, line) &&
           WaitForWindowGone(search, 30000);
}

const wchar_t kBoloPage[] = L"tudogostoso.com.br\\tudogostoso_2.html";
const wchar_t kBoloPictureFile[] = L"246606-postprocess-71802381-1893-4fbe-b302-726bfca18774.jpg";

std::wstring SamplePage(const std::wstring &relative) {
    // GUISLA_PAGES_DIR is a path given at build time, turned into the path the program sees under
    // Wine.
    return WineFolder(GUISLA_PAGES_DIR) + L"\\" + relative;
}

std::string BoloPageWithPictureAt(const std::string &address) {
    // A page that cannot be read gives an empty string with nothing replaced.
    const std::vector<uint8_t> bytes = ReadFileBytes(SamplePage(kBoloPage));
    std::string page(bytes.begin(), bytes.end());
    const std::string remote = "https://static.itdg.com.br/images/1200-675/3b03a942ab534200a0a80eb324828ccb/"
                               "246606-postprocess-71802381-1893-4fbe-b302-726bfca18774.jpg";
    // Every occurrence of the address is replaced, each new search starting where the last
    // replacement began.
    for (size_t at = page.find(remote); at != std::string::npos; at = page.find(remote, at)) {
        page.replace(at, remote.size(), address);
    }
    return page;
}

} // namespace e2e
