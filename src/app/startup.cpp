// Start-up and shut-down.
#include "app/startup.h"

#include "app/main_window.h"

#include <commctrl.h>
#include <ole2.h>
#include <gdiplus.h>

const wchar_t kGdiplusFailureMessage[] = L"Error inicializando GDI+ ... (El programa necesita XP \u00F3 superior ...)";

// Returns true only when `start` reports 0 and leaves the token filled. On any other status it
// shows a task-modal box brought to the foreground and returns false, so RunProgram ends with 1
// without building the main window.
bool StartGraphics(GdiplusStartFn start, ULONG_PTR *token) {
    if (start(token) == 0) {
        return true;
    }
    // No caption of its own: the platform's default one is shown.
    MessageBoxW(nullptr, kGdiplusFailureMessage, nullptr, MB_OK | MB_TASKMODAL | MB_SETFOREGROUND);
    return false;
}

// Asks for GDI+ version 1 with its background thread and external codecs allowed. It hands back
// the raw GDI+ status as an int, where 0 is success, which is the value StartGraphics tests.
int StartGdiplus(ULONG_PTR *token) {
    Gdiplus::GdiplusStartupInput input;
    input.GdiplusVersion = 1;
    input.DebugEventCallback = nullptr;
    input.SuppressBackgroundThread = FALSE;
    input.SuppressExternalCodecs = FALSE;
    return static_cast<int>(Gdiplus::GdiplusStartup(token, &input, nullptr));
}

void StopGdiplus(ULONG_PTR token) {
    Gdiplus::GdiplusShutdown(token);
}

void RegisterCommonControls() {
    using InitExFn = BOOL(WINAPI *)(const INITCOMMONCONTROLSEX *);
    using InitFn = void(WINAPI *)();
    // COMCTL32 is loaded by name at run time so that InitCommonControlsEx is used where it exists
    // and InitCommonControls otherwise. When neither entry point is found, nothing is registered.
    HMODULE library = LoadLibraryA("COMCTL32.DLL");
    if (library == nullptr) {
        return;
    }
    auto initEx = reinterpret_cast<InitExFn>(reinterpret_cast<void *>(GetProcAddress(library, "InitCommonControlsEx")));
    if (initEx != nullptr) {
        INITCOMMONCONTROLSEX controls = {};
        controls.dwSize = sizeof(controls);
        // ICC_WIN95_CLASSES, ICC_DATE_CLASSES, ICC_INTERNET_CLASSES and the extended combo box.
        controls.dwICC = 0x9FF | ICC_USEREX_CLASSES;
        initEx(&controls);
    } else if (auto init =
                   reinterpret_cast<InitFn>(reinterpret_cast<void *>(GetProcAddress(library, "InitCommonControls")))) {
        init();
    }
    FreeLibrary(library);
}

// Start-up order is graphics, common controls, OLE, then the main window. Teardown runs in reverse
// with the same token, and a failed OleInitialize is never balanced with OleUninitialize.
int RunProgram(GdiplusStartFn start) {
    ULONG_PTR token = 0;
    if (!StartGraphics(start, &token)) {
        return 1;
    }
    RegisterCommonControls();
    // OLE for drag and drop onto the main window; without it the window takes no drops.
    const bool ole = SUCCEEDED(OleInitialize(nullptr));
    BuildMainWindow(nullptr);
    if (ole) {
        OleUninitialize();
    }
    StopGdiplus(token);
    return 0;
}
