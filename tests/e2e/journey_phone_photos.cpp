// Photos as phones take them, in the real program: a 200 MP photo chosen, shown fitted, saved,
// found and opened again; a portrait photo stored sideways with EXIF orientation 6 shown upright;
// and a recipe saved without a picture, opened after one with a picture, shows the empty box
// without any message. The photos are made at test time (handmade_jpeg.h), never committed; and
// real phones' HEIF photos (tests/data/photos), a portrait iPhone HEIC among them, one renamed .jpg.
#include "driver.h"
#include "menu_mode.h"
#include "recipe_steps.h"

#include "../unit/handmade_jpeg.h"
#include "resources/resource_ids.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr COLORREF kLight = RGB(200, 200, 200);
constexpr COLORREF kDark = RGB(56, 56, 56);
constexpr COLORREF kMidDark = RGB(104, 104, 104);
constexpr COLORREF kMidLight = RGB(152, 152, 152);

// No message box of the program is open (the main window is the only dialog it shows).
void ExpectNoMessage(const AppProcess &app, HWND main) {
    for (HWND w : TopWindows(app, L"#32770", nullptr)) {
        if (w != main) {
            ADD_FAILURE() << "unexpected window: " << Utf8(MessageBoxText(w).value_or(L"(no text)"));
        }
    }
}

bool Near(COLORREF actual, COLORREF expected) {
    auto off = [](int a, int b) { return a > b ? a - b : b - a; };
    return off(GetRValue(actual), GetRValue(expected)) <= 6 && off(GetGValue(actual), GetGValue(expected)) <= 6 &&
           off(GetBValue(actual), GetBValue(expected)) <= 6;
}

struct Spot {
    int x, y;
    COLORREF colour;
};

// Takes a screenshot and gives `colourAt` the colour on it of a point of the picture box
// (coordinates inside the box).
void WithBoxShot(HWND main, const std::wstring &shotName,
                 const std::function<void(const std::function<COLORREF(int, int)> &)> &check) {
    ASSERT_TRUE(Settle(main, 300)) << LastError();
    const std::wstring shot = TakeScreenshot(shotName);
    ASSERT_FALSE(shot.empty()) << LastError();
    ScreenPixels screen(shot);
    ASSERT_TRUE(screen.Loaded());
    POINT origin = {};
    SIZE box = {};
    ASSERT_TRUE(ClientAreaOnScreen(Control(main, IDC_PICTURE_BOX), origin, box));
    check([&](int x, int y) { return screen.At({origin.x + x, origin.y + y}); });
}

// Takes a screenshot and checks pixels of the picture box.
void ExpectInTheBox(HWND main, const std::wstring &shotName, const std::vector<Spot> &spots) {
    WithBoxShot(main, shotName, [&](const std::function<COLORREF(int, int)> &colourAt) {
        for (const Spot &s : spots) {
            const COLORREF seen = colourAt(s.x, s.y);
            EXPECT_TRUE(Near(seen, s.colour)) << shotName.c_str() << " at " << s.x << "," << s.y << ": " << std::hex
                                              << seen << " instead of " << s.colour;
        }
    });
}

void EnterRecipe(AppProcess &app, HWND main, const std::wstring &dish, const std::wstring &picture) {
    ASSERT_TRUE(PostCommand(main, IDM_NEW)) << LastError();
    ASSERT_EQ(WaitForMenuMode(app, main, MenuMode::Editing), "");
    ASSERT_TRUE(EnterDishAndCategory(app, main, dish, 0)) << LastError(); // "01 - Aperitivos"
    ASSERT_TRUE(EnterText(app, main, IDM_INSERT_INGREDIENTS, IDC_INGREDIENTS_TEXT, IDC_INGREDIENTS_ACCEPT,
                          L"patatas, huevos, aceite"))
        << LastError();
    ASSERT_TRUE(EnterText(app, main, IDM_INSERT_ELABORATION, IDC_ELABORATION_TEXT, IDC_ELABORATION_ACCEPT,
                          L"Fre\u00EDr y cuajar."))
        << LastError();
    if (!picture.empty()) {
        ASSERT_TRUE(ChoosePicture(app, main, picture)) << LastError();
        ASSERT_TRUE(Settle(main, 100)) << LastError();
        ExpectNoMessage(app, main);
    }
}

// A picture fills the box's spots in `inside` and leaves those in `outside` to the background.
void ExpectPictureShape(HWND main, const std::wstring &shotName, const std::vector<POINT> &inside,
                        const std::vector<POINT> &outside) {
    WithBoxShot(main, shotName, [&](const std::function<COLORREF(int, int)> &colourAt) {
        for (const POINT &p : inside) {
            EXPECT_FALSE(Near(colourAt(p.x, p.y), kWindowBackground))
                << shotName.c_str() << ": no picture at " << p.x << "," << p.y;
        }
        for (const POINT &p : outside) {
            EXPECT_TRUE(Near(colourAt(p.x, p.y), kWindowBackground))
                << shotName.c_str() << ": picture at " << p.x << "," << p.y;
        }
    });
}

} // namespace

// The iPhone's portrait HEIC (a grid stored on its side, turned by its irot) fits the box's height
// and leaves its right side empty; the Android phone's landscape HEIF fits its width and leaves the
// bottom empty; the same HEIC renamed .jpg shows as well (read by its content).
TEST(PhonePhotos, RealHeifPhotosShowUprightSavedFoundAndOpened) {
    AppProcess app;
    const std::wstring folder = PrepareProgramFolder();
    ASSERT_FALSE(folder.empty()) << LastError();
    const std::wstring photos = WineFolder(GUISLA_TEST_DATA_DIR) + L"\\photos\\";
    const std::wstring iphone = folder + L"\\flores.HEIC";
    const std::wstring android = folder + L"\\calle.heif";
    const std::wstring renamed = folder + L"\\flores.jpg";
    ASSERT_TRUE(CopyFileW((photos + L"IMG_5195.HEIC").c_str(), iphone.c_str(), FALSE)) << Utf8(photos);
    ASSERT_TRUE(CopyFileW((photos + L"HMD_Nokia_8.3_5G_hdr.heif").c_str(), android.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(iphone.c_str(), renamed.c_str(), FALSE));
    for (const std::wstring &copy : {iphone, android, renamed}) {
        SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL); // a read-only source stays removable
    }
    ASSERT_TRUE(StartProgram(app, folder)) << LastError();
    HWND main = WaitForMainWindow(app);
    ASSERT_NE(main, nullptr) << LastError();
    // 2566 x 3313 fitted into the box: about 255 x 330; 4608 x 3456: about 327 x 245.
    const std::vector<POINT> portraitInside = {{20, 20}, {230, 20}, {20, 310}, {230, 310}};
    const std::vector<POINT> portraitOutside = {{290, 20}, {290, 310}};
    const std::vector<POINT> landscapeInside = {{20, 20}, {310, 20}, {20, 230}, {310, 230}};
    const std::vector<POINT> landscapeOutside = {{20, 270}, {310, 270}};
    const struct {
        const wchar_t *dish;
        const std::wstring &picture;
        const std::vector<POINT> &inside;
        const std::vector<POINT> &outside;
    } photosShown[] = {
        {L"Flores del iPhone", iphone, portraitInside, portraitOutside},
        {L"Calle del Android", android, landscapeInside, landscapeOutside},
        {L"Flores con otro nombre", renamed, portraitInside, portraitOutside},
    };
    for (const auto &p : photosShown) {
        SCOPED_TRACE(Utf8(p.dish));
        EnterRecipe(app, main, p.dish, p.picture);
        ExpectPictureShape(main, L"inserted", p.inside, p.outside);
        ASSERT_TRUE(SaveRecipe(app, main)) << LastError();
    }
    for (int line = 0; line < 3; ++line) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(OpenFound(app, main, 0, 3, line)) << LastError(); // "01 - Aperitivos"
        ASSERT_TRUE(WaitUntil([&] {
            std::optional<std::wstring> name = ControlText(Control(main, IDC_DISH_NAME_BOX));
            return name && *name == photosShown[line].dish;
        })) << LastError();
        ExpectPictureShape(main, L"found-" + std::to_wstring(line), photosShown[line].inside,
                           photosShown[line].outside);
        ExpectNoMessage(app, main);
    }
    ASSERT_TRUE(PostCommand(main, IDM_EXIT)) << LastError();
    EXPECT_EQ(WaitForExit(app).value_or(999), 0u) << LastError();
}

TEST(PhonePhotos, LargeAndTurnedPhotosShowAndARecipeWithoutPictureShowsNothing) {
    AppProcess app;
    const std::wstring folder = PrepareProgramFolder();
    ASSERT_FALSE(folder.empty()) << LastError();
    // 16320 x 12240 (200 MP), light grey; and 400 x 300 stored sideways in four greys (dark, two
    // middle ones, light from top left to bottom right) with orientation 6: turned a quarter
    // clockwise it is 300 x 400, fitted 266 x 355, the stored bottom left quarter at its top left.
    const std::wstring phone = folder + L"\\movil.jpg";
    ASSERT_TRUE(WriteFileBytes(phone, UniformGreyJpeg(16320, 12240, 200)));
    const std::wstring portrait = folder + L"\\retrato.jpg";
    ASSERT_TRUE(WriteFileBytes(portrait, WithExifOrientation(QuarterGreyJpeg(400, 300, 56, 104, 152, 200), 6)));

    ASSERT_TRUE(StartProgram(app, folder)) << LastError();
    HWND main = WaitForMainWindow(app);
    ASSERT_NE(main, nullptr) << LastError();
    const std::vector<Spot> phoneFitted = {
        {2, 2, kLight}, {324, 242, kLight}, {330, 100, kWindowBackground}, {100, 248, kWindowBackground}};

    EnterRecipe(app, main, L"Tortilla de la foto", phone);
    ExpectInTheBox(main, L"phone-photo-inserted", phoneFitted);
    ASSERT_TRUE(SaveRecipe(app, main)) << LastError();
    EnterRecipe(app, main, L"Tortilla sin foto", L"");
    ASSERT_TRUE(SaveRecipe(app, main)) << LastError();

    // Found and opened: the saved 200 MP photo, then the recipe without picture.
    ASSERT_TRUE(OpenFound(app, main, 0, 2, 0)) << LastError(); // "01 - Aperitivos"
    ExpectInTheBox(main, L"phone-photo-found", phoneFitted);
    ExpectNoMessage(app, main);
    ASSERT_TRUE(OpenFound(app, main, 0, 2, 1)) << LastError(); // "01 - Aperitivos"
    ASSERT_TRUE(WaitUntil([&] {
        std::optional<std::wstring> name = ControlText(Control(main, IDC_DISH_NAME_BOX));
        return name && *name == L"Tortilla sin foto";
    })) << LastError();
    ExpectInTheBox(main, L"no-picture-found",
                   {{2, 2, kWindowBackground}, {160, 120, kWindowBackground}, {324, 242, kWindowBackground}});
    ExpectNoMessage(app, main);
    const std::wstring cacheFile = ExpectedPictureCacheFolder() + L"\\image_2.";
    EXPECT_EQ(GetFileAttributesW(cacheFile.c_str()), INVALID_FILE_ATTRIBUTES);

    EnterRecipe(app, main, L"Tortilla en retrato", portrait);
    // Any other turn or mirror puts another grey in at least one corner.
    ExpectInTheBox(main, L"portrait-upright",
                   {{20, 20, kMidLight},
                    {246, 20, kDark},
                    {20, 300, kLight},
                    {246, 300, kMidDark},
                    {270, 100, kWindowBackground}});

    ASSERT_TRUE(PostCommand(main, IDM_EXIT)) << LastError();
    EXPECT_EQ(WaitForExit(app).value_or(999), 0u) << LastError();
}
