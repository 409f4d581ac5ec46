// Bringing a recipe in with Ctrl+V, in the real program: a real page saved complete (from the
// sample of real pages, its picture in its _files folder) copied as a file in Explorer lands in
// the window with its picture, the dish name and category dialog open on it with the category
// chosen; "Aceptar", "Grabar Receta", found and opened. And what is refused or asked: text that
// is no recipe, a picture while no recipe is being written, a recipe over one
// being written; each leaves the store byte for byte as it was. (Web addresses: journey_web.cpp.)
#include "driver.h"
#include "menu_mode.h"
#include "recipe_steps.h"

#include "../unit/handmade_jpeg.h"
#include "resources/resource_ids.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <string>
#include <vector>

using namespace e2e;

namespace {

std::wstring Text(HWND control) {
    return ControlText(control).value_or(L"(unreadable)");
}

// Pastes, waits for the program's message, checks its text and closes it with `button`.
void ExpectMessageAfterPaste(const AppProcess &app, HWND main, const std::wstring &part, int button = IDOK) {
    ASSERT_TRUE(PressCtrlV(main)) << "Ctrl+V";
    HWND box = WaitForMessageBox(app, L"Programador");
    ASSERT_NE(box, nullptr) << LastError();
    const std::wstring text = MessageBoxText(box).value_or(L"");
    EXPECT_NE(text.find(part), std::wstring::npos) << Utf8(text);
    ASSERT_TRUE(CloseMessageBox(box, button)) << LastError();
}

std::vector<uint8_t> StoreBytes(const std::wstring &folder) {
    return ReadFileBytes(folder + L"\\guisla\\guisla.zbd");
}

} // namespace

TEST(Paste, ASavedPageCopiedAsAFileComesInWithItsPictureAndCategoryAndIsSaved) {
    AppProcess app;
    const std::wstring folder = PrepareProgramFolder();
    ASSERT_FALSE(folder.empty()) << LastError();
    // The page as the browser saved it: bolo.html and its pictures in bolo_files.
    const std::wstring page = folder + L"\\bolo.html";
    ASSERT_TRUE(CopyFileW(SamplePage(kBoloPage).c_str(), page.c_str(), FALSE));
    SetFileAttributesW(page.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(CreateDirectoryW((folder + L"\\bolo_files").c_str(), nullptr));
    ASSERT_TRUE(WriteFileBytes(folder + L"\\bolo_files\\" + kBoloPictureFile, UniformGreyJpeg(320, 240, 40)));
    const std::wstring cacheCopy = ExpectedPictureCacheFolder() + L"\\importada_1.jpg";
    ASSERT_TRUE(StartProgram(app, folder)) << LastError();
    HWND main = WaitForMainWindow(app);
    ASSERT_NE(main, nullptr) << LastError();

    ASSERT_TRUE(CopyFilesToClipboard({page}));
    ASSERT_TRUE(PressCtrlV(main)) << "Ctrl+V";
    // The dish name and category dialog opens on the recipe, its category chosen from its name.
    HWND dialog = WaitForWindow(app, L"#32770", L"Introduce Datos");
    ASSERT_NE(dialog, nullptr) << LastError();
    EXPECT_EQ(Text(Control(dialog, IDC_DISH_NAME_EDIT)), L"Bolo de chocolate simples");
    EXPECT_EQ(ComboSelection(Control(dialog, IDC_CATEGORY_LIST)), 26); // 27 - Reposteria
    EXPECT_EQ(WaitForMenuMode(app, main, MenuMode::Editing), "");
    EXPECT_EQ(Text(Control(main, IDC_DISH_NAME_BOX)), L"Bolo de chocolate simples");
    const std::wstring ingredients = Text(Control(main, IDC_INGREDIENTS_BOX));
    EXPECT_EQ(ingredients.rfind(L"3 ovos\r\n1 e 1/2 x\u00EDcara (ch\u00E1) de a\u00E7\u00FAcar\r\n", 0), 0u)
        << Utf8(ingredients);
    const std::wstring steps = Text(Control(main, IDC_ELABORATION_BOX));
    EXPECT_EQ(steps.rfind(L"Massa\r\nEm um liquidificador, bata os ovos, o a\u00E7\u00FAcar", 0), 0u) << Utf8(steps);
    EXPECT_TRUE(ReadFileBytes(cacheCopy) == UniformGreyJpeg(320, 240, 40)) << "the picture's copy in the cache";
    ASSERT_TRUE(PostClick(Control(dialog, IDC_DISH_NAME_ACCEPT))) << LastError();
    ASSERT_TRUE(WaitForWindowGone(dialog)) << LastError();

    // Saved as a recipe typed by hand: the picture's bytes go to the store, its copy goes away.
    ASSERT_TRUE(SaveRecipe(app, main)) << LastError();
    EXPECT_EQ(GetFileAttributesW(cacheCopy.c_str()), INVALID_FILE_ATTRIBUTES) << "importada_1.jpg is deleted";

    ASSERT_TRUE(OpenFound(app, main, 26, 1, 0)) << LastError(); // "27 - Reposteria"
    EXPECT_EQ(Text(Control(main, IDC_DISH_NAME_BOX)), L"Bolo de chocolate simples");
    EXPECT_EQ(Text(Control(main, IDC_INGREDIENTS_BOX)), ingredients);
    // The picture came back from the store: the page's dark grey photo in the box.
    ASSERT_TRUE(Settle(main, 300)) << LastError();
    const std::wstring shot = TakeScreenshot(L"paste-opened");
    ASSERT_FALSE(shot.empty()) << LastError();
    ScreenPixels screen(shot);
    ASSERT_TRUE(screen.Loaded());
    POINT origin = {};
    SIZE box = {};
    ASSERT_TRUE(ClientAreaOnScreen(Control(main, IDC_PICTURE_BOX), origin, box));
    const COLORREF seen = screen.At({origin.x + 40, origin.y + 40});
    EXPECT_TRUE(GetRValue(seen) < 60 && GetGValue(seen) < 60 && GetBValue(seen) < 60) << std::hex << seen;
    KillProgram(app);
}

TEST(Paste, TextAndPicturesOutOfPlaceAreRefusedAndARecipeBeingWrittenIsAskedFor) {
    AppProcess app;
    const std::wstring folder = PrepareProgramFolder();
    ASSERT_FALSE(folder.empty()) << LastError();
    const std::wstring photo = folder + L"\\foto.jpg";
    ASSERT_TRUE(WriteFileBytes(photo, UniformGreyJpeg(200, 200, 200)));
    const std::wstring page = folder + L"\\bolo.html";
    ASSERT_TRUE(CopyFileW(SamplePage(kBoloPage).c_str(), page.c_str(), FALSE));
    SetFileAttributesW(page.c_str(), FILE_ATTRIBUTE_NORMAL);
    ASSERT_TRUE(StartProgram(app, folder)) << LastError();
    HWND main = WaitForMainWindow(app);
    ASSERT_NE(main, nullptr) << LastError();
    const std::vector<uint8_t> before = StoreBytes(folder);

    ASSERT_TRUE(CopyTextToClipboard(L"{\"@type\": \"Person\", \"name\": \"Ana\"}"));
    ExpectMessageAfterPaste(app, main, L"Recipe");
    ASSERT_TRUE(CopyTextToClipboard(L"una lista de la compra\r\nhuevos"));
    ExpectMessageAfterPaste(app, main, L"no es una receta");
    ASSERT_TRUE(CopyFilesToClipboard({photo}));
    ExpectMessageAfterPaste(app, main, L"\u00ABNuevo\u00BB");
    EXPECT_EQ(WaitForMenuMode(app, main, MenuMode::Browsing), "");

    // While a recipe is being written: a picture is its picture; a recipe asks first, and "No"
    // keeps what was typed.
    ASSERT_TRUE(PostCommand(main, IDM_NEW)) << LastError();
    ASSERT_EQ(WaitForMenuMode(app, main, MenuMode::Editing), "");
    ASSERT_TRUE(EnterDishAndCategory(app, main, L"Tortilla", 16)) << LastError();
    ASSERT_TRUE(PressCtrlV(main)) << "Ctrl+V";
    ASSERT_TRUE(Settle(main, 500)) << LastError();
    EXPECT_TRUE(TopWindows(app, L"#32770", L"Programador").empty()) << "a picture needs no message";
    // A copied image: written as a PNG into the cache folder, the recipe's picture from then on.
    const std::wstring copiedImage = ExpectedPictureCacheFolder() + L"\\importada_1.png";
    ASSERT_TRUE(CopyImageToClipboard(GradientBmp(64, 48, 250)));
    ASSERT_TRUE(PressCtrlV(main)) << "Ctrl+V";
    ASSERT_TRUE(WaitUntil([&] { return ReadFileBytes(copiedImage).size() > 8; })) << "no importada_1.png";
    const std::vector<uint8_t> png = ReadFileBytes(copiedImage);
    EXPECT_TRUE(png[0] == 0x89 && png[1] == 'P' && png[2] == 'N' && png[3] == 'G') << "a PNG file";
    ASSERT_TRUE(Settle(main, 300)) << LastError();
    EXPECT_TRUE(TopWindows(app, L"#32770", L"Programador").empty()) << "an image needs no message";
    ASSERT_TRUE(CopyFilesToClipboard({page}));
    ExpectMessageAfterPaste(app, main, L"\u00BFSustituir la receta", IDNO);
    ASSERT_TRUE(Settle(main, 300)) << LastError();
    EXPECT_EQ(Text(Control(main, IDC_DISH_NAME_BOX)), L"Tortilla");
    EXPECT_TRUE(TopWindows(app, L"#32770", L"Introduce Datos").empty());
    EXPECT_TRUE(StoreBytes(folder) == before) << "nothing is saved without \"Grabar Receta\"";
    KillProgram(app);
}
