// The real main window, built and run in-process: layout, fonts, colours, menu and its states,
// "Nuevo", and the ways the window ends.
#include "state/app_state.h"
#include "state/main_menu.h"
#include "app/main_window.h"
#include "resources/resource_ids.h"
#include "ui/dialog.h"
#include "ui/gdi.h"
#include "ui/picture_box.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each row describes one child control. Its position is in dialog units and is converted with the
// window's own font. A value of 0 in `points` skips the font checks.
struct ExpectedControl {
    int id;
    const wchar_t *className;
    const wchar_t *text;
    DWORD style;
    DWORD exStyle;
    short x, y, width, height;
    int points; // 0: no font of ours
    // LOGFONT weight: 400 is normal and 700 is bold.
    LONG weight;
};

// These are shared by the two text boxes: multiline, read-only and vertically scrolling.
constexpr DWORD kBoxStyle =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_WANTRETURN;

// The rows are in creation order, and the loop checks each control's previous sibling against the
// row before it. Reordering rows therefore breaks the tab-order check, and the first row must be
// the window's first child.
const ExpectedControl kExpected[] = {
    {IDC_PICTURE_BOX, L"Static", L"", WS_CHILD | WS_VISIBLE | SS_NOTIFY | SS_SUNKEN | SS_OWNERDRAW, 0, 5, 5, 220, 220,
     0, 0},
    {IDC_DISH_NAME_BOX, L"Static", L"", WS_CHILD | WS_VISIBLE | WS_BORDER | SS_CENTER | SS_NOPREFIX, 0, 230, 5, 283, 40,
     14, 400},
    {IDC_INGREDIENTS_BOX, L"Edit", L"", kBoxStyle, WS_EX_CLIENTEDGE, 230, 70, 285, 155, 10, 400},
    {IDC_ELABORATION_BOX, L"Edit", L"", kBoxStyle, WS_EX_CLIENTEDGE, 0, 250, 515, 190, 10, 400},
    {IDC_INGREDIENTS_HEADING, L"Static", L"Ingredientes", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 260, 50, 285, 20, 14,
     700},
    {IDC_INGREDIENTS_EMBLEM, L"Static", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 230, 46, 36, 39, 0, 0},
    {IDC_ELABORATION_HEADING, L"Static", L"Elaboraci\u00F3n", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 36, 230, 510, 20, 14,
     700},
    {IDC_ELABORATION_EMBLEM, L"Static", L"", WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 5, 226, 36, 39, 0, 0},
};

// A snapshot of one menu item as GetMenuItemInfoW reports it, including both check-mark bitmaps.
struct MenuItemState {
    std::wstring text;
    UINT id;
    UINT type;
    UINT state;
    HBITMAP checked;
    HBITMAP unchecked;
};

// Reads the items by position. Separators come back with empty text. The return value of
// GetMenuItemInfoW is ignored, so an item that cannot be read shows as zeros.
std::vector<MenuItemState> ReadPopup(HMENU popup) {
    std::vector<MenuItemState> items;
    const int count = GetMenuItemCount(popup);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        MENUITEMINFOW info = {};
        info.cbSize = sizeof(info);
        // MIIM_CHECKMARKS is needed for hbmpChecked and hbmpUnchecked to be filled.
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING | MIIM_CHECKMARKS;
        info.dwTypeData = text;
        // cch is the buffer's capacity in characters, not bytes.
        info.cch = 128;
        GetMenuItemInfoW(popup, static_cast<UINT>(i), TRUE, &info);
        items.push_back({text, info.wID, info.fType, info.fState, info.hbmpChecked, info.hbmpUnchecked});
    }
    return items;
}

bool IsGrey(UINT id) {
    // MF_BYCOMMAND searches the popups of the bar too, so one call finds any item by its id.
    return (GetMenuState(currentMenuBar, id, MF_BYCOMMAND) & MF_GRAYED) != 0;
}

// Runs the main window with `checks` called from inside its modal run; the window is then ended.
// Runs `work` once the main window is shown: its initialisation pumps messages while it probes
// the drives, so work scheduled earlier could run before the window is complete.
void WhenMainWindowShown(std::function<void()> work) {
    WhenReady([] { return MainWindow != nullptr && IsWindowVisible(MainWindow); }, std::move(work));
}

void WithMainWindow(std::function<void(HWND)> checks) {
    // An ASSERT that fails inside `checks` returns only from `checks`, so the window is still
    // ended and BuildMainWindow returns.
    WhenMainWindowShown([checks] {
        checks(MainWindow);
        EndDialogWindow(MainWindow);
    });
    // This blocks in the window's run until the scheduled work ends it.
    BuildMainWindow(nullptr);
}

TEST(MainWindow, WindowAndControlsHaveTheirLayoutStylesAndFonts) {
    WithMainWindow([](HWND window) {
        EXPECT_EQ(TextOf(window), L"Mi guisla");
        EXPECT_TRUE(IsWindowVisible(window));
        const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
        // Masking with exactly the expected bits requires all of them to be set and ignores other
        // bits.
        EXPECT_EQ(style & (WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_MINIMIZEBOX | DS_MODALFRAME),
                  WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_MINIMIZEBOX | DS_MODALFRAME);
        EXPECT_EQ(style & (WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX), 0u) << "no system menu, not resizable";
        // WS_EX_CONTROLPARENT lets dialog navigation such as Tab move into the child controls.
        EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_CONTROLPARENT, 0);
        // No owner: the window is top-level.
        EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);
        EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_BIG, 0), 0);
        EXPECT_NE(SendMessageW(window, WM_GETICON, ICON_SMALL, 0), 0);

        // The window's place and size are dialog units of the template font, from the screen's corner.
        RECT outer = {};
        GetWindowRect(window, &outer);
        // The origin (46, 60) and size (515 x 453) are converted to pixels with the window's font.
        const RECT origin = DialogUnitsToPixels(window, 46, 60, 0, 0);
        const RECT size = DialogUnitsToPixels(window, 0, 0, 515, 453);
        RECT client = {};
        GetClientRect(window, &client);
        RECT frame = {0, 0, size.right, size.bottom};
        // The client size is grown by the frame for this window's style, giving the outer size to
        // expect.
        AdjustWindowRectEx(&frame, style, FALSE, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
        // The template's position places the frame on Windows and the client area under Wine.
        POINT clientCorner = {0, 0};
        ClientToScreen(window, &clientCorner);
        // The origin may lie on the frame's corner or on the client corner, so it only has to fall
        // between the two: the outer corner is at or before it and the client corner at or after
        // it.
        EXPECT_LE(outer.left, origin.left);
        EXPECT_GE(clientCorner.x, origin.left);
        EXPECT_LE(outer.top, origin.top);
        EXPECT_GE(clientCorner.y, origin.top);
        EXPECT_EQ(client.right, size.right);
        EXPECT_EQ(outer.right - outer.left, frame.right - frame.left);

        // The first control's previous sibling is expected to be none.
        HWND previous = nullptr;
        for (const ExpectedControl &e : kExpected) {
            SCOPED_TRACE(e.id);
            HWND control = GetDlgItem(window, e.id);
            ASSERT_NE(control, nullptr);
            EXPECT_EQ(ClassOf(control), e.className);
            EXPECT_EQ(TextOf(control), e.text);
            const DWORD controlStyle = static_cast<DWORD>(GetWindowLongPtrW(control, GWL_STYLE));
            // A subset check: every expected flag must be set, and extra flags are allowed.
            EXPECT_EQ(controlStyle & e.style, e.style);
            if (std::wstring(e.className) == L"Static") {
                // A static's type is an enumerated value under SS_TYPEMASK, not a flag. SS_LEFT is
                // 0, so the subset check alone passes any type; here the type must match exactly.
                EXPECT_EQ(controlStyle & SS_TYPEMASK, e.style & SS_TYPEMASK);
            }
            // Only WS_EX_CLIENTEDGE is compared, so rows with 0 require that edge to be absent.
            EXPECT_EQ(GetWindowLongPtrW(control, GWL_EXSTYLE) & WS_EX_CLIENTEDGE, static_cast<LONG_PTR>(e.exStyle));
            const RECT expected = DialogUnitsToPixels(window, e.x, e.y, e.width, e.height);
            const RECT actual = RectInParent(control);
            EXPECT_EQ(actual.left, expected.left);
            EXPECT_EQ(actual.top, expected.top);
            // For bitmap statics the expected width and height in the row are not used.
            const bool bitmapStatic = std::wstring(e.className) == L"Static" && (e.style & SS_TYPEMASK) == SS_BITMAP;
            if (bitmapStatic) {
                // A bitmap static takes the size of its picture (38 x 38 pixels).
                EXPECT_EQ(actual.right - actual.left, 38);
                EXPECT_EQ(actual.bottom - actual.top, 38);
                // A non-zero handle means a bitmap is attached to the static.
                EXPECT_NE(SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
            } else {
                EXPECT_EQ(actual.right, expected.right);
                EXPECT_EQ(actual.bottom, expected.bottom);
            }
            // Rows with 0 points use no font of the window's own, so their font is not checked.
            if (e.points != 0) {
                EXPECT_EQ(FontHeightOf(control), PointsToPixels(e.points));
                EXPECT_EQ(FontWeightOf(control), e.weight);
                EXPECT_EQ(FontFaceOf(control), L"MS Sans Serif");
            }
            // Creation order is the tab order.
            EXPECT_EQ(GetWindow(control, GW_HWNDPREV), previous);
            previous = control;
        }

        // Colours as painted on screen.
        EXPECT_EQ(DominantColour(window, true).colour, kBackgroundColour) << "window background";
        EXPECT_EQ(DominantColour(GetDlgItem(window, IDC_DISH_NAME_BOX)).colour, kWhite);
        for (int id : {IDC_INGREDIENTS_BOX, IDC_ELABORATION_BOX, IDC_INGREDIENTS_HEADING, IDC_ELABORATION_HEADING,
                       IDC_PICTURE_BOX}) {
            EXPECT_EQ(DominantColour(GetDlgItem(window, id)).colour, kBackgroundColour) << id;
        }
        HWND box = GetDlgItem(window, IDC_PICTURE_BOX);
        // No picture has been loaded, so the picture box's image is background colour at any
        // point.
        EXPECT_EQ(PictureBoxPixel(box, 0, 0), kBackgroundColour);
        EXPECT_EQ(PictureBoxPixel(box, 100, 200), kBackgroundColour);
    });
}

TEST(MainWindow, PaintsPictureBoxAndColoursOnScreen) {
    WithMainWindow([](HWND window) {
        // Roughly 200 ms of pumping lets pending painting finish before pixels are read from the
        // screen.
        for (int i = 0; i < 20; ++i) {
            PumpOneMessage();
            Sleep(10);
        }
        UpdateWindow(window);
        HWND box = GetDlgItem(window, IDC_PICTURE_BOX);
        // The picture box shows its off-screen image: draw a red square into the image and
        // read it back from the screen.
        HDC screen = GetDC(nullptr);
        // The square is made compatible with the screen so it matches the displayed image's
        // format.
        HBITMAP square = CreateCompatibleBitmap(screen, 10, 10);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, square);
        RECT all = {0, 0, 10, 10};
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(memory, &all, brush);
        DeleteObject(brush);
        // The square is deselected before it is handed to the picture box, because a bitmap stays
        // selected in only one device context at a time.
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        PictureBoxCopyBitmap(box, square);
        PictureBoxRedraw(box);
        // (3, 3) lies inside the 10 x 10 square; (50, 50) lies outside it and shows the image's
        // background.
        EXPECT_EQ(ScreenPixel(box, 3, 3), RGB(255, 0, 0));
        EXPECT_EQ(ScreenPixel(box, 50, 50), kBackgroundColour);
        EXPECT_EQ(ScreenPixel(window, 2, 2), kBackgroundColour) << "window background";
        DeleteObject(square);
        ClearPictureBox();
        // After clearing, the off-screen image is background colour where the square was.
        EXPECT_EQ(PictureBoxPixel(box, 3, 3), kBackgroundColour);
    });
}

TEST(MainWindow, MenuHasItsItemsPicturesAndBrowsingStates) {
    WithMainWindow([](HWND window) {
        ASSERT_EQ(GetMenu(window), currentMenuBar);
        // Exactly two top-level menus are expected: Archivos and Recetas.
        ASSERT_EQ(GetMenuItemCount(currentMenuBar), 2);
        wchar_t title[64] = {};
        GetMenuStringW(currentMenuBar, 0, title, 64, MF_BYPOSITION);
        EXPECT_STREQ(title, L"Archivos");
        GetMenuStringW(currentMenuBar, 1, title, 64, MF_BYPOSITION);
        EXPECT_STREQ(title, L"Recetas");

        const auto file = ReadPopup(GetSubMenu(currentMenuBar, 0));
        // Even positions hold commands and odd positions hold separators, whose text and id in the
        // table are never compared.
        const struct {
            const wchar_t *text;
            UINT id;
        } kFile[] = {{L"Nuevo", IDM_NEW},
                     {L"", 0},
                     {L"Grabar Receta", IDM_SAVE_RECIPE},
                     {L"", 0},
                     {L"Buscar Receta", IDM_SEARCH_RECIPE},
                     {L"", 0},
                     {L"Autor", IDM_AUTHOR},
                     {L"", 0},
                     {L"Salir", IDM_EXIT}};
        ASSERT_EQ(file.size(), 9u);
        for (size_t i = 0; i < file.size(); ++i) {
            SCOPED_TRACE(i);
            // Separators are recognised by their type flag alone.
            if (i % 2 == 1) {
                EXPECT_NE(file[i].type & MFT_SEPARATOR, 0u);
                continue;
            }
            EXPECT_EQ(file[i].text, kFile[i].text);
            EXPECT_EQ(file[i].id, kFile[i].id);
            EXPECT_NE(file[i].checked, nullptr);
            // The same bitmap is used for both states, so each item shows its picture whether or
            // not it is checked.
            EXPECT_EQ(file[i].checked, file[i].unchecked);
            BITMAP info = {};
            ASSERT_NE(GetObjectW(file[i].checked, sizeof(info), &info), 0);
            EXPECT_EQ(info.bmWidth, 16);
            EXPECT_EQ(info.bmHeight, 16);
        }
        const auto recipes = ReadPopup(GetSubMenu(currentMenuBar, 1));
        const wchar_t *kRecipes[] = {L"Insertar Plato y Categoria", L"Insertar Ingredientes",
                                     L"Insertar Elaboraci\u00F3n", L"Insertar Imagen"};
        ASSERT_EQ(recipes.size(), 4u);
        for (size_t i = 0; i < recipes.size(); ++i) {
            EXPECT_EQ(recipes[i].text, kRecipes[i]);
            // The Recetas ids must be consecutive from IDM_INSERT_DISH_CATEGORY in menu order.
            EXPECT_EQ(recipes[i].id, IDM_INSERT_DISH_CATEGORY + i);
            EXPECT_NE(recipes[i].checked, nullptr);
        }

        // Browsing: editing commands grey; the rest enabled.
        for (UINT id : {IDM_SAVE_RECIPE, IDM_INSERT_DISH_CATEGORY, IDM_INSERT_INGREDIENTS, IDM_INSERT_ELABORATION,
                        IDM_INSERT_PICTURE}) {
            EXPECT_TRUE(IsGrey(id)) << id;
        }
        for (UINT id : {IDM_NEW, IDM_SEARCH_RECIPE, IDM_AUTHOR, IDM_EXIT}) {
            EXPECT_FALSE(IsGrey(id)) << id;
        }
        // No secondary dialog is open while browsing.
        EXPECT_FALSE(secondaryDialogOpen);
    });
}

TEST(MainWindow, NuevoClearsTheRecipeKeepsTheCategoryAndEntersEditing) {
    WithMainWindow([](HWND window) {
        // The byte 0xF1 is expected to show as U+00F1, so the box converts the name through a code
        // page where that byte is ñ.
        currentRecipe.dishName = "Cocido madrile\xF1o";
        currentRecipe.categoryName = "Potajes";
        currentRecipe.categoryNumber = 7;
        currentRecipe.ingredients = "garbanzos\r\ntocino";
        currentRecipe.elaboration = "Cocer.";
        currentRecipe.picturePath = "C:\\f.jpg";
        ShowRecipeTexts();
        EXPECT_EQ(TextOf(GetDlgItem(window, IDC_DISH_NAME_BOX)), L"Cocido madrile\u00F1o");
        EXPECT_EQ(TextOf(GetDlgItem(window, IDC_INGREDIENTS_BOX)), L"garbanzos\r\ntocino");

        // SendMessageW handles the command before it returns, so its effects can be checked right
        // away.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDM_NEW, 0), 0);

        EXPECT_EQ(currentRecipe.dishName, "");
        EXPECT_EQ(currentRecipe.categoryName, "");
        EXPECT_EQ(currentRecipe.ingredients, "");
        EXPECT_EQ(currentRecipe.elaboration, "");
        EXPECT_EQ(currentRecipe.picturePath, "");
        EXPECT_EQ(currentRecipe.categoryNumber, 7) << "kept for the next pre-selection";
        for (int id : {IDC_DISH_NAME_BOX, IDC_INGREDIENTS_BOX, IDC_ELABORATION_BOX}) {
            EXPECT_EQ(TextOf(GetDlgItem(window, id)), L"") << id;
        }
        // In editing, every command except searching is enabled.
        for (UINT id : {IDM_SAVE_RECIPE, IDM_INSERT_DISH_CATEGORY, IDM_INSERT_INGREDIENTS, IDM_INSERT_ELABORATION,
                        IDM_INSERT_PICTURE, IDM_NEW, IDM_AUTHOR, IDM_EXIT}) {
            EXPECT_FALSE(IsGrey(id)) << id;
        }
        EXPECT_TRUE(IsGrey(IDM_SEARCH_RECIPE));

        // Notifications of the window's own controls and unknown ids change nothing.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(IDC_INGREDIENTS_BOX, EN_SETFOCUS), 0);
        // 4242 is an id that no command handles.
        SendMessageW(window, WM_COMMAND, MAKEWPARAM(4242, 0), 0);
        EXPECT_TRUE(IsWindow(window));
        EXPECT_FALSE(IsGrey(IDM_SAVE_RECIPE));
        // The shared recipe is reset so later tests start empty.
        currentRecipe = Recipe{};
    });
}

// The text `text` drawn as a static control with the dish name box's font, colours and size draws
// it, with or without DT_NOPREFIX: the picture the box must show, and the one it shows if it takes
// "&" as a mnemonic mark.
std::vector<COLORREF> DrawnAsStatic(HWND box, const std::wstring &text, bool noPrefix) {
    RECT client = {};
    GetClientRect(box, &client);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    // The bitmap has the box's client size, so the pixel vector lines up index for index with what
    // the box shows.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    // The box's own font is used, so only the prefix handling can differ between the two drawings.
    HGDIOBJ oldFont = SelectObject(memory, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
    HBRUSH white = CreateSolidBrush(kWhite);
    // White fill and background match the dish name box's white painting.
    FillRect(memory, &client, white);
    DeleteObject(white);
    SetBkColor(memory, kWhite);
    SetTextColor(memory, GetSysColor(COLOR_WINDOWTEXT));
    DrawTextW(memory, text.c_str(), -1, &client,
              DT_CENTER | DT_EXPANDTABS | DT_WORDBREAK | (noPrefix ? DT_NOPREFIX : 0));
    std::vector<COLORREF> pixels;
    // Row-major order, the same order in which the shown pixels are compared.
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            pixels.push_back(GetPixel(memory, x, y));
        }
    }
    SelectObject(memory, oldFont);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

size_t DifferingPixels(const std::vector<COLORREF> &a, const std::vector<COLORREF> &b) {
    // A difference in length counts as differing pixels. For example, sizes 10 and 12 with one
    // mismatch in the shared 10 give 2 + 1 = 3.
    size_t differing = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        differing += a[i] != b[i] ? 1 : 0;
    }
    return differing;
}

TEST(MainWindow, DishNameBoxDrawsAmpersandsAsStored) {
    WithMainWindow([](HWND window) {
        HWND box = GetDlgItem(window, IDC_DISH_NAME_BOX);
        // The literal is split so that the 'a' after \xF1 is not read as another hex digit of the
        // escape. The names cover a single "&", a doubled "&&" and "&" directly before a letter.
        for (const char *name : {"Mar & Monta\xF1"
                                 "a",
                                 "Pan && sal", "Pan&Sal"}) {
            SCOPED_TRACE(name);
            currentRecipe.dishName = name;
            ShowRecipeTexts();
            const std::wstring text = TextOf(box);
            const std::vector<COLORREF> shown = ClientPixels(box);
            const std::vector<COLORREF> asStored = DrawnAsStatic(box, text, true);
            const std::vector<COLORREF> asMnemonic = DrawnAsStatic(box, text, false);
            // If both drawings were equal, the next check could not tell the two ways apart.
            ASSERT_NE(asStored, asMnemonic) << "the two ways of drawing differ";
            EXPECT_EQ(DifferingPixels(shown, asStored), 0u) << "every \"&\" drawn as it was typed";
        }
        currentRecipe = Recipe{};
        // The cleared recipe is shown again so the box is empty for later tests.
        ShowRecipeTexts();
    });
}

TEST(MainWindow, EscapeAndEnterDoNothing) {
    WithMainWindow([](HWND window) {
        SetForegroundWindow(window);
        SetFocus(GetDlgItem(window, IDC_INGREDIENTS_BOX));
        MSG key = {window, WM_KEYDOWN, VK_ESCAPE, 0, 0, {0, 0}};
        // The key is addressed to the focused edit box, as a real key press would be.
        key.hwnd = GetDlgItem(window, IDC_INGREDIENTS_BOX);
        // IsDialogMessageW turns Escape into an IDCANCEL command, which must not end the window.
        IsDialogMessageW(window, &key);
        EXPECT_TRUE(IsWindow(window));
        // IDCANCEL and IDOK are sent directly as well, so the window's command handling is checked
        // apart from key translation.
        SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
        SendMessageW(window, WM_COMMAND, IDOK, 0);
        EXPECT_TRUE(IsWindow(window));
    });
}

TEST(MainWindow, SalirEndsTheWindowAndTheRun) {
    bool checked = false;
    WhenMainWindowShown([&] {
        // Posted rather than sent, so Salir runs from the window's own run after this callback
        // returns.
        PostMessageW(MainWindow, WM_COMMAND, MAKEWPARAM(IDM_EXIT, 0), 0);
        checked = true;
    });
    // A run ended by Salir returns 0.
    EXPECT_EQ(BuildMainWindow(nullptr), 0);
    EXPECT_TRUE(checked);
    // Ending the window resets MainWindow.
    EXPECT_EQ(MainWindow, nullptr);
    // No modal run is left open.
    EXPECT_EQ(ModalDepth(), 0);
}

TEST(MainWindow, SystemCloseRequestEndsTheWindowLikeSalir) {
    HWND seen = nullptr;
    WhenMainWindowShown([&] {
        seen = MainWindow;
        // Posted, so the close request reaches the window through its own run like a system menu
        // choice.
        PostMessageW(MainWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    BuildMainWindow(nullptr);
    EXPECT_NE(seen, nullptr);
    // The window seen before has been destroyed.
    EXPECT_FALSE(IsWindow(seen));
}

TEST(MainWindow, QuitMessageSeenInANestedRunReachesTheOuterRun) {
    HWND inner = nullptr;
    WhenMainWindowShown([&] {
        // A small captioned modal window with no owner, run nested inside the main window's run.
        const DialogLayout layout = {L"Inner", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 10, 10, 100, 50};
        inner = CreateDialogWindow(layout, nullptr, nullptr);
        // The quit is posted while the inner run is active, so that run is the first to see
        // WM_QUIT.
        CallSoon([] { PostQuitMessage(3); });
        RunModalDialog(inner); // ends on WM_QUIT and posts it again for the main window's run
    });
    BuildMainWindow(nullptr);
    EXPECT_NE(inner, nullptr);
    EXPECT_FALSE(IsWindow(inner));
    EXPECT_EQ(MainWindow, nullptr);
    MSG left;
    // A WM_QUIT left in the queue would end the next run in this thread, such as the next test's
    // window.
    EXPECT_FALSE(PeekMessageW(&left, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the outer run consumed WM_QUIT";
}

} // namespace
