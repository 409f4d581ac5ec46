// Measures bringing a recipe in from a web address in the real program: a page of about 1 MB (a
// real page of the sample, padded) with a 2 MB picture, served on this machine by the test server;
// for each of N imports (default 100), the time from Ctrl+V to the dish name and category dialog
// open on the filled window, then "Aceptar" and "Nuevo"; and the program's private bytes and
// working set after the first import and after the last. The reference: the same page pasted as a
// saved file (no fetching). Prints the figures; nothing passes or fails on them. Run through the
// end-to-end wrapper (see BENCHMARKS.md):
//
//   sh tests/e2e/run_e2e.sh --program BUILD --out BUILD -- BUILD/tests/e2e/web_import_time.exe [N]
#include "test_server.h"

#include "driver.h"
#include "recipe_steps.h"

#include "resources/resource_ids.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Bytes(const std::vector<uint8_t> &data) {
    return std::string(data.begin(), data.end());
}

// Ctrl+V on the main window, timed until the dialog opens; then "Aceptar" and "Nuevo".
double ImportSeconds(const e2e::AppProcess &app, HWND main) {
    const auto start = std::chrono::steady_clock::now();
    if (!e2e::PressCtrlV(main)) {
        std::printf("Ctrl+V could not be typed: %s\n", e2e::LastError().c_str());
        return -1;
    }
    HWND dialog = e2e::WaitForWindow(app, L"#32770", L"Introduce Datos", 60000);
    if (dialog == nullptr) {
        HWND box = e2e::WaitForMessageBox(app, L"Programador", 1000);
        std::printf("no dialog: %s\n", box != nullptr ? e2e::Utf8(e2e::MessageBoxText(box).value_or(L"")).c_str()
                                                      : e2e::LastError().c_str());
        if (box != nullptr) {
            e2e::CloseMessageBox(box);
        }
        return -1;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!e2e::PostClick(e2e::Control(dialog, IDC_DISH_NAME_ACCEPT)) || !e2e::WaitForWindowGone(dialog) ||
        !e2e::PostCommand(main, IDM_NEW) || !e2e::Settle(main, 50)) {
        return -1;
    }
    return seconds;
}

void Report(const char *what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    std::printf("%s: %zu imports, median %.3f s, fastest %.3f s, slowest %.3f s\n", what, times.size(),
                times[times.size() / 2], times.front(), times.back());
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0); // each line as soon as it is known
    e2e::BeginTest("web_import_time");
    const int count = argc > 1 ? std::max(1, _wtoi(argv[1])) : 100;
    const std::wstring folder = e2e::PrepareProgramFolder();
    if (folder.empty()) {
        std::fprintf(stderr, "web_import_time: %s\n", e2e::LastError().c_str());
        return 1;
    }
    std::string page = e2e::BoloPageWithPictureAt("/foto.bmp");
    page.insert(page.rfind("</body>"), "<!--" + std::string((1u << 20) - page.size(), 'x') + "-->");
    const std::string picture = Bytes(e2e::GradientBmp(820, 820, 90)); // about 2 MB
    e2e::TestServer server({{"/receta.html", {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8", page}},
                            {"/foto.bmp", {"HTTP/1.1 200 OK\r\nContent-Type: image/bmp", picture}}});
    const std::wstring saved = folder + L"\\receta.html";
    std::string local = page;
    e2e::WriteFileBytes(saved, std::vector<uint8_t>(local.begin(), local.end()));
    CreateDirectoryW((folder + L"\\receta_files").c_str(), nullptr);
    e2e::WriteFileBytes(folder + L"\\receta_files\\foto.bmp", std::vector<uint8_t>(picture.begin(), picture.end()));

    e2e::AppProcess app;
    if (!e2e::StartProgram(app, folder)) {
        std::fprintf(stderr, "web_import_time: %s\n", e2e::LastError().c_str());
        return 1;
    }
    HWND main = e2e::WaitForMainWindow(app);
    if (main == nullptr) {
        return 1;
    }
    std::printf("page %zu bytes, picture %zu bytes, served on 127.0.0.1; saved as %s (%s)\n", page.size(),
                picture.size(), e2e::Utf8(saved).c_str(),
                GetFileAttributesW(saved.c_str()) == INVALID_FILE_ATTRIBUTES ? "missing" : "there");

    std::vector<double> fromFile;
    for (int i = 0; i < std::min(count, 20); ++i) {
        e2e::CopyFilesToClipboard({saved});
        fromFile.push_back(ImportSeconds(app, main));
    }
    Report("reference, the saved page pasted as a file", fromFile);

    std::vector<double> fromWeb;
    const auto before = e2e::MemoryOf(app);
    e2e::CopyTextToClipboard(server.Address("/receta.html"));
    fromWeb.push_back(ImportSeconds(app, main));
    const auto afterFirst = e2e::MemoryOf(app);
    for (int i = 1; i < count; ++i) {
        e2e::CopyTextToClipboard(server.Address("/receta.html"));
        fromWeb.push_back(ImportSeconds(app, main));
    }
    const auto afterLast = e2e::MemoryOf(app);
    Report("from the web address", fromWeb);
    if (before && afterFirst && afterLast) {
        std::printf("private bytes: %.1f MB before, %.1f MB after the first, %.1f MB after import %d; working set "
                    "%.1f / %.1f / %.1f MB\n",
                    before->privateBytes / 1048576.0, afterFirst->privateBytes / 1048576.0,
                    afterLast->privateBytes / 1048576.0, count, before->workingSet / 1048576.0,
                    afterFirst->workingSet / 1048576.0, afterLast->workingSet / 1048576.0);
    }
    e2e::KillProgram(app);
    return std::any_of(fromWeb.begin(), fromWeb.end(), [](double s) { return s < 0; }) ? 1 : 0;
}
