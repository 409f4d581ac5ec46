// The download's thread, its window (a table like every window's), and the wait for both.
#include "app/web_download.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "import/web_recipe.h"
#include "resources/resource_ids.h"
#include "ui/dialog.h"
#include "ui/gdi.h"

namespace {

const DialogLayout kDownloadLayout = {
    L"Mi guisla",
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT | DS_NOFAILCREATE | DS_3DLOOK | DS_CENTER,
    WS_EX_CONTROLPARENT,
    0,
    0,
    200,
    62,
};

const ControlLayout kDownloadControls[] = {
    {IDC_DOWNLOAD_TEXT, L"STATIC", L"Descargando la receta...", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, 10, 8,
     180, 10},
    {IDC_DOWNLOAD_BAR, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 10, 22, 180, 10},
    {IDC_DOWNLOAD_CANCEL, L"BUTTON", L"Cancelar", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 75, 40, 50,
     14},
};

constexpr DWORD kWindowAfterMs = 500;

// What the thread and the window share. The thread holds it as long as it runs, so that a
// cancelled download may finish its last read after the window is gone.
struct Job {
    std::string url;
    FetchProgress progress;
    std::atomic<bool> done{false};
    WebRecipe result;
};

Job *shownJob = nullptr; // the job of the window on screen (one at a time)

bool Complete(const FoundRecipe &recipe) {
    return !recipe.name.empty() && !recipe.ingredients.empty() && !recipe.steps.empty();
}

void Work(const std::shared_ptr<Job> &job) {
    WebRecipe &result = job->result;
    result.page = FetchUrl(job->url, kMaxPageBytes, job->progress);
    if (result.page.outcome == FetchOutcome::Ok && result.page.contentType.rfind("image/", 0) == 0) {
        result.picture = PictureOfFetched(result.page); // a picture's address, not a page's
        result.pictureOnly = result.picture.found;
    }
    if (result.page.outcome == FetchOutcome::Ok && !result.pictureOnly) {
        result.read = ReadFetchedPage(result.page);
        result.page.bytes = std::string();
        const auto found = std::find_if(result.read.recipes.begin(), result.read.recipes.end(), Complete);
        if (found != result.read.recipes.end()) {
            std::string why; // the recipe comes in without a picture then, as from a file
            result.picture = FetchRecipePicture(*found, result.page.finalUrl, job->progress, why);
        }
    }
    job->done = true;
}

void DownloadWindowHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)lParam;
    if (shownJob == nullptr) {
        return;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_DOWNLOAD_CANCEL) {
        shownJob->progress.cancel = true;
        EndDialogWindow(window);
    } else if (message == WM_TIMER && wParam == IDT_DOWNLOAD_WATCH) {
        if (shownJob->done) {
            EndDialogWindow(window);
            return;
        }
        const uint64_t total = shownJob->progress.total;
        const uint64_t received = shownJob->progress.received;
        const int position = total > 0 ? static_cast<int>(std::min<uint64_t>(100, received * 100 / total))
                                       : static_cast<int>((received / 16384) % 100);
        SendDlgItemMessageW(window, IDC_DOWNLOAD_BAR, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
}

} // namespace

bool DownloadRecipe(HWND mainWindow, const std::string &url, WebRecipe &result) {
    auto job = std::make_shared<Job>();
    job->url = url;
    std::thread([job] { Work(job); }).detach();

    // A quick answer shows no window; the main window repaints meanwhile and takes no input.
    EnableWindow(mainWindow, FALSE);
    const DWORD start = GetTickCount();
    while (!job->done && GetTickCount() - start < kWindowAfterMs) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        while (PumpOneMessage()) {
        }
    }
    EnableWindow(mainWindow, TRUE);
    if (!job->done) {
        HWND window = CreateDialogWindow(kDownloadLayout, mainWindow, DownloadWindowHandler);
        if (window != nullptr) {
            SetBackgroundColour(window, kBackgroundColour);
            AddControls(window, kDownloadControls);
            SetBackgroundColour(GetDlgItem(window, IDC_DOWNLOAD_TEXT), kBackgroundColour);
            SendDlgItemMessageW(window, IDC_DOWNLOAD_BAR, PBM_SETRANGE32, 0, 100);
            SetTimer(window, IDT_DOWNLOAD_WATCH, 50, nullptr);
            shownJob = job.get();
            RunModalDialog(window);
            shownJob = nullptr;
        }
        // Without a window (it could not be made) the wait goes on, as quietly as before.
        while (!job->done && !job->progress.cancel) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            while (PumpOneMessage()) {
            }
        }
        SetForegroundWindow(mainWindow);
    }
    if (job->progress.cancel) {
        return false;
    }
    result = std::move(job->result);
    return true;
}
