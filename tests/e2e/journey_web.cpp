// Bringing a recipe in from a web address with Ctrl+V, in the real program, from a small HTTP
// server of the test's own on 127.0.0.1 serving a real page of the sample (its picture address
// pointed at the server): reached through a redirect, sent gzip-compressed, its picture a WebP;
// a 404, a page without recipe data, and a page that answers slowly, cancelled from the download
// window. The network is reached only for the addresses pasted.
#include "test_server.h" // first: it brings <winsock2.h>, which must come before <windows.h>

#include "driver.h"
#include "menu_mode.h"
#include "recipe_steps.h"

#include "resources/resource_ids.h"

#include <gtest/gtest.h>
#include <webp/encode.h>

#include <string>
#include <vector>

using namespace e2e;

namespace {

// Copies raw bytes into a std::string, so that file contents can be served as a response body and
// compared with what BlueWebp returns.
std::string Bytes(const std::vector<uint8_t> &data) {
    return std::string(data.begin(), data.end());
}

// Encodes a 160 x 120 picture of one blue (red 30, green 90, blue 200) as a lossless WebP. The
// test compares a second call's result with the program's cached copy, so it relies on the same
// pixels encoding to the same bytes each time.
std::string BlueWebp() {
    // Three bytes per pixel, tightly packed, so the row stride passed to the encoder is 160 * 3 =
    // 480.
    std::vector<uint8_t> rgb(160 * 120 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = 30;
        rgb[i + 1] = 90;
        rgb[i + 2] = 200;
    }
    // libwebp allocates the encoded buffer; it is copied into the string and then released with
    // WebPFree.
    uint8_t *encoded = nullptr;
    const size_t size = WebPEncodeLosslessRGB(rgb.data(), 160, 120, 160 * 3, &encoded);
    std::string webp(reinterpret_cast<const char *>(encoded), size);
    WebPFree(encoded);
    return webp;
}

// Ctrl+V is pressed only once the address is on the clipboard, because && stops at the first
// failure.
bool PasteAddress(HWND main, const std::wstring &address) {
    return CopyTextToClipboard(address) && PressCtrlV(main);
}

std::wstring Text(HWND control) {
    return ControlText(control).value_or(L"(unreadable)");
}

// Waits up to 30 seconds, since the message may follow a network fetch. Then it checks that the
// text contains `part` and closes the box.
void ExpectMessage(const AppProcess &app, const std::wstring &part) {
    HWND box = WaitForMessageBox(app, L"Programador", 30000);
    ASSERT_NE(box, nullptr) << LastError();
    const std::wstring text = MessageBoxText(box).value_or(L"");
    EXPECT_NE(text.find(part), std::wstring::npos) << Utf8(text);
    ASSERT_TRUE(CloseMessageBox(box)) << LastError();
}

// Reads the screen colour 40 pixels right of and below the picture box's top left corner. Any
// failed step returns CLR_INVALID (0xFFFFFFFF), whose red part of 255 fails the caller's "red
// below 60" check.
COLORREF BoxColour(HWND main, const std::wstring &shotName) {
    if (!Settle(main, 300)) {
        return CLR_INVALID;
    }
    const std::wstring shot = TakeScreenshot(shotName);
    ScreenPixels screen(shot);
    POINT origin = {};
    SIZE box = {};
    if (!screen.Loaded() || !ClientAreaOnScreen(Control(main, IDC_PICTURE_BOX), origin, box)) {
        return CLR_INVALID;
    }
    return screen.At({origin.x + 40, origin.y + 40});
}

} // namespace

// One program run covers the redirected page, the gzip copy, and then three failures. The store is
// snapshotted after the save so that the failures can be checked against it.
TEST(WebAddress, APageFetchedThroughARedirectAndGzipComesInWithItsWebpPictureAndAFailureChangesNothing) {
    // The sample page with its picture address pointed at this server. The assert makes sure the
    // address was actually put in.
    const std::string page = BoloPageWithPictureAt("/fotos/bolo.webp");
    ASSERT_NE(page.find("/fotos/bolo.webp"), std::string::npos);
    const std::string noData = Bytes(ReadFileBytes(SamplePage(L"15gram.be\\fifteengram.html")));
    // Each route gives the status and header lines, the body, and a flag that is true only for the
    // slow page. Any path that is not listed here is one the server does not know.
    TestServer server({
        {"/redirige", {"HTTP/1.1 302 Found\r\nLocation: /receta/bolo.html", "", false}},
        {"/receta/bolo.html", {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8", page, false}},
        {"/comprimida.html",
         {"HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Encoding: gzip", Gzip(page), false}},
        {"/fotos/bolo.webp", {"HTTP/1.1 200 OK\r\nContent-Type: image/webp", BlueWebp(), false}},
        {"/sin-datos.html", {"HTTP/1.1 200 OK\r\nContent-Type: text/html", noData, false}},
        {"/lenta.html", {"HTTP/1.1 200 OK\r\nContent-Type: text/html", std::string(100000, ' '), true}},
    });

    AppProcess app;
    const std::wstring folder = PrepareProgramFolder();
    ASSERT_FALSE(folder.empty()) << LastError();
    ASSERT_TRUE(StartProgram(app, folder)) << LastError();
    HWND main = WaitForMainWindow(app);
    ASSERT_NE(main, nullptr) << LastError();
    // "_1": the first import of this run.
    const std::wstring cacheCopy = ExpectedPictureCacheFolder() + L"\\importada_1.webp";

    // Through the redirect: the recipe, its picture fetched as the page names it, the dialog.
    ASSERT_TRUE(PasteAddress(main, server.Address("/redirige")));
    HWND dialog = WaitForWindow(app, L"#32770", L"Introduce Datos", 30000);
    ASSERT_NE(dialog, nullptr) << LastError();
    EXPECT_EQ(Text(Control(dialog, IDC_DISH_NAME_EDIT)), L"Bolo de chocolate simples");
    // Index counted from zero, so this is the 27th category.
    EXPECT_EQ(ComboSelection(Control(dialog, IDC_CATEGORY_LIST)), 26);
    EXPECT_EQ(Text(Control(main, IDC_INGREDIENTS_BOX)).rfind(L"3 ovos\r\n", 0), 0u);
    EXPECT_TRUE(Bytes(ReadFileBytes(cacheCopy)) == BlueWebp()) << "the WebP's copy in the cache";
    ASSERT_TRUE(PostClick(Control(dialog, IDC_DISH_NAME_ACCEPT))) << LastError();
    ASSERT_TRUE(WaitForWindowGone(dialog)) << LastError();
    const COLORREF seen = BoxColour(main, L"web-picture");
    // The blue from BlueWebp: red 30 is below 60 and blue 200 is above 160.
    EXPECT_TRUE(GetRValue(seen) < 60 && GetBValue(seen) > 160) << std::hex << seen;
    const std::vector<std::string> requests = server.Requests();
    // Exactly three requests: the redirect, the page it leads to, and the picture. requests[1] is
    // not inspected.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].rfind("GET /redirige HTTP/1.1", 0), 0u) << requests[0];
    // The request headers are checked on the first request only.
    EXPECT_NE(requests[0].find("Accept-Language: es"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("Mozilla/5.0"), std::string::npos) << requests[0];
    EXPECT_EQ(requests[2].rfind("GET /fotos/bolo.webp", 0), 0u) << requests[2];
    ASSERT_TRUE(PostCommand(main, IDM_SAVE_RECIPE)) << LastError();
    // Saving by the menu command confirms with this message. It also removes the cache copy, which
    // the check below depends on.
    ExpectMessage(app, L"Receta Guardada");
    ASSERT_EQ(WaitForMenuMode(app, main, MenuMode::Browsing), "");
    EXPECT_EQ(GetFileAttributesW(cacheCopy.c_str()), INVALID_FILE_ATTRIBUTES);
    // Snapshot taken after the one save, used at the end to prove that nothing later wrote to the
    // store.
    const std::vector<uint8_t> saved = ReadFileBytes(folder + L"\\guisla\\guisla.zbd");

    // Compressed with gzip: the same recipe; "Nuevo" then abandons it.
    ASSERT_TRUE(PasteAddress(main, server.Address("/comprimida.html")));
    dialog = WaitForWindow(app, L"#32770", L"Introduce Datos", 30000);
    ASSERT_NE(dialog, nullptr) << LastError();
    EXPECT_EQ(Text(Control(dialog, IDC_DISH_NAME_EDIT)), L"Bolo de chocolate simples");
    ASSERT_TRUE(PostClick(Control(dialog, IDC_DISH_NAME_ACCEPT))) << LastError();
    ASSERT_TRUE(WaitForWindowGone(dialog)) << LastError();
    ASSERT_TRUE(PostCommand(main, IDM_NEW)) << LastError();
    ASSERT_TRUE(Settle(main, 200)) << LastError();
    // The second import's picture does not remain in the cache once "Nuevo" drops the unsaved
    // recipe.
    EXPECT_EQ(GetFileAttributesW((ExpectedPictureCacheFolder() + L"\\importada_2.webp").c_str()),
              INVALID_FILE_ATTRIBUTES);

    // Failures say what happened and change nothing.
    ASSERT_TRUE(PasteAddress(main, server.Address("/no-existe")));
    ExpectMessage(app, L"no existe");
    ASSERT_TRUE(PasteAddress(main, server.Address("/sin-datos.html")));
    ExpectMessage(app, L"no trae los datos de la receta");
    ASSERT_TRUE(PasteAddress(main, server.Address("/lenta.html")));
    HWND download = nullptr; // the download window has the main window's title
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Keeps the last visible window with this title that is not the main window.
            for (HWND w : TopWindows(app, L"#32770", L"Mi guisla")) {
                download = w != main && IsWindowVisible(w) ? w : download;
            }
            return download != nullptr;
        },
        10000));
    EXPECT_EQ(Text(Control(download, IDC_DOWNLOAD_TEXT)), L"Descargando la receta...");
    EXPECT_EQ(Text(Control(download, IDC_DOWNLOAD_CANCEL)), L"Cancelar");
    ASSERT_TRUE(Settle(download, 200)) << LastError();
    // The screenshot is only taken and recorded; its pixels are not checked.
    EXPECT_FALSE(TakeScreenshot(L"web-download").empty()) << LastError();
    ASSERT_TRUE(PostClick(Control(download, IDC_DOWNLOAD_CANCEL))) << LastError();
    ASSERT_TRUE(WaitForWindowGone(download)) << LastError();
    ASSERT_TRUE(Settle(main, 300)) << LastError();
    EXPECT_TRUE(TopWindows(app, L"#32770", L"Programador").empty()) << "a cancel needs no message";
    // An empty dish name shows that the cancelled download put nothing into the window.
    EXPECT_EQ(Text(Control(main, IDC_DISH_NAME_BOX)), L"");
    EXPECT_TRUE(ReadFileBytes(folder + L"\\guisla\\guisla.zbd") == saved) << "the store is as it was";
    KillProgram(app);
}
