// Not a test of the suite: walks the real program through what the user guides show, with a real
// photograph, and takes a screenshot at each step. scripts/screenshots runs it, trims the shots to
// the windows and puts them into docs/, so that the guides' pictures can be made again after every
// change. Each step still checks what it drives, so a walk that went wrong stops instead of leaving
// a wrong picture.
#include "driver.h"
#include "menu_mode.h"
#include "recipe_steps.h"
#include "resources/resource_ids.h"

#include <commctrl.h>
#include <dlgs.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace e2e;

namespace {

const wchar_t kEntryTitle[] = L"Introduce Datos";
const wchar_t kPictureDialogTitle[] = L"Navegador de ficheros para imagen";
const wchar_t kSearchTitle[] = L"Buscar Receta";

const wchar_t kDish[] = L"Ensalada de flores";
const wchar_t kIngredients[] =
    L"Un pu\u00F1ado de flores de borraja\r\nHojas tiernas de lechuga\r\nAceite de oliva virgen "
    L"extra\r\nZumo de medio lim\u00F3n\r\nSal en escamas";
const wchar_t kElaboration[] = L"Lavar las hojas y secarlas bien.\r\nAli\u00F1ar con el aceite, el lim\u00F3n y la "
                               L"sal.\r\nRepartir las flores por encima justo antes de servir.";
constexpr int kSaladsCategory = 2; // "03 - Ensaladas"

// The photograph the walk inserts: the one the screenshots script names, copied to where a user
// keeps photos (the file dialog shows its path). Empty when there is none.
std::wstring GuidePhoto() {
    const wchar_t *source = _wgetenv(L"GUISLA_GUIDE_PHOTO");
    if (source == nullptr) {
        return L"";
    }
    const std::wstring name(source);
    const size_t dot = name.rfind(L'.');
    const std::wstring copy = L"C:\\Fotos\\ensalada de flores" + (dot == std::wstring::npos ? L"" : name.substr(dot));
    CreateDirectoryW(L"C:\\Fotos", nullptr);
    return CopyFileW(source, copy.c_str(), FALSE) ? copy : L"";
}

void Shot(const wchar_t *name) {
    EXPECT_FALSE(TakeScreenshot(name).empty()) << LastError();
}

} // namespace

TEST(Guide, Screenshots) {
    const std::wstring photo = GuidePhoto();
    ASSERT_FALSE(photo.empty()) << "GUISLA_GUIDE_PHOTO names no photograph";
    AppProcess app;
    HWND main = LaunchProgram(app);
    ASSERT_NE(main, nullptr) << LastError();
    ASSERT_TRUE(Settle(main)) << LastError();
    Shot(L"main-window");

    ASSERT_TRUE(PostCommand(main, IDM_NEW)) << LastError();
    ASSERT_EQ(WaitForMenuMode(app, main, MenuMode::Editing), "");

    ASSERT_TRUE(PostCommand(main, IDM_INSERT_DISH_CATEGORY)) << LastError();
    HWND dialog = WaitForWindow(app, L"#32770", kEntryTitle);
    ASSERT_NE(dialog, nullptr) << LastError();
    ASSERT_TRUE(SetControlText(Control(dialog, IDC_DISH_NAME_EDIT), kDish)) << LastError();
    ASSERT_TRUE(ComboSelect(Control(dialog, IDC_CATEGORY_LIST), kSaladsCategory)) << LastError();
    ASSERT_TRUE(Settle(dialog)) << LastError();
    Shot(L"dialog-plato-categoria");
    ASSERT_TRUE(PostClick(Control(dialog, IDC_DISH_NAME_ACCEPT))) << LastError();
    ASSERT_TRUE(WaitForWindowGone(dialog)) << LastError();

    const struct {
        UINT command;
        int textId;
        int acceptId;
        const wchar_t *text;
        const wchar_t *shot;
    } texts[] = {
        {IDM_INSERT_INGREDIENTS, IDC_INGREDIENTS_TEXT, IDC_INGREDIENTS_ACCEPT, kIngredients, L"dialog-ingredientes"},
        {IDM_INSERT_ELABORATION, IDC_ELABORATION_TEXT, IDC_ELABORATION_ACCEPT, kElaboration, L"dialog-elaboracion"},
    };
    for (const auto &step : texts) {
        ASSERT_TRUE(PostCommand(main, step.command)) << LastError();
        dialog = WaitForWindow(app, L"#32770", kEntryTitle);
        ASSERT_NE(dialog, nullptr) << LastError();
        ASSERT_TRUE(SetControlText(Control(dialog, step.textId), step.text)) << LastError();
        ASSERT_TRUE(Settle(dialog)) << LastError();
        Shot(step.shot);
        ASSERT_TRUE(PostClick(Control(dialog, step.acceptId))) << LastError();
        ASSERT_TRUE(WaitForWindowGone(dialog)) << LastError();
    }

    ASSERT_TRUE(PostCommand(main, IDM_INSERT_PICTURE)) << LastError();
    dialog = WaitForWindow(app, L"#32770", kPictureDialogTitle);
    ASSERT_NE(dialog, nullptr) << LastError();
    ASSERT_TRUE(SetControlText(Control(dialog, cmb13), photo)) << LastError();
    ASSERT_TRUE(Settle(dialog)) << LastError();
    Shot(L"dialog-imagen");
    ASSERT_TRUE(PostMessageW(dialog, WM_COMMAND, IDOK, 0));
    ASSERT_TRUE(WaitForWindowGone(dialog)) << LastError();
    ASSERT_TRUE(Settle(main)) << LastError();

    // "Grabar Receta": the progress window while the photo is written, if it is caught, then the message.
    ASSERT_TRUE(PostCommand(main, IDM_SAVE_RECIPE)) << LastError();
    HWND progress = WaitForWindow(app, L"#32770", L"Dialog1", 20000);
    if (progress != nullptr) {
        WaitUntil(
            [&] {
                DWORD_PTR position = 0;
                return !IsWindow(progress) || (SendMessageTimeoutW(Control(progress, IDC_PROGRESS_BAR), PBM_GETPOS, 0,
                                                                   0, SMTO_ABORTIFHUNG, 1000, &position) &&
                                               position >= 20);
            },
            5000, 5);
        if (IsWindow(progress)) {
            TakeScreenshot(L"guardado-progreso");
        }
    }
    HWND box = WaitForMessageBox(app, L"Programador", 120000);
    ASSERT_NE(box, nullptr) << LastError();
    ASSERT_TRUE(Settle(box)) << LastError();
    Shot(L"guardado");
    ASSERT_TRUE(CloseMessageBox(box)) << LastError();
    ASSERT_EQ(WaitForMenuMode(app, main, MenuMode::Browsing), "");

    // Start afresh, then find the recipe again.
    ASSERT_TRUE(PostCommand(main, IDM_NEW)) << LastError();
    ASSERT_EQ(WaitForMenuMode(app, main, MenuMode::Editing), "");
    ASSERT_TRUE(PostCommand(main, IDM_SEARCH_RECIPE)) << LastError();
    dialog = WaitForWindow(app, L"#32770", kSearchTitle);
    ASSERT_NE(dialog, nullptr) << LastError();
    HWND list = Control(dialog, IDC_SEARCH_RESULTS);
    ASSERT_TRUE(ComboSelect(Control(dialog, IDC_SEARCH_CATEGORY), kSaladsCategory)) << LastError();
    ASSERT_TRUE(PostClick(Control(dialog, IDC_SEARCH_BUTTON))) << LastError();
    box = WaitForMessageBox(app, L"Programador");
    ASSERT_NE(box, nullptr) << LastError();
    ASSERT_TRUE(CloseMessageBox(box)) << LastError();
    ASSERT_EQ(ListCount(list).value_or(0), 1);
    ASSERT_TRUE(ListSelect(list, 0)) << LastError();
    ASSERT_TRUE(Settle(dialog)) << LastError();
    Shot(L"buscar-receta");
    ASSERT_TRUE(ListDoubleClick(list, 0)) << LastError();
    ASSERT_TRUE(WaitForWindowGone(dialog)) << LastError();
    ASSERT_EQ(ControlText(Control(main, IDC_DISH_NAME_BOX)).value_or(L""), kDish);
    ASSERT_TRUE(Settle(main, 500)) << LastError();
    Shot(L"main-window-picture");

    ASSERT_TRUE(PostCommand(main, IDM_AUTHOR)) << LastError();
    dialog = WaitForWindow(app, L"#32770", L"Autor");
    ASSERT_NE(dialog, nullptr) << LastError();
    ASSERT_TRUE(Settle(dialog, 300)) << LastError(); // the icon keeps moving: any frame will do
    Shot(L"dialog-autor");
    ASSERT_TRUE(PostClick(Control(dialog, IDC_ABOUT_EXIT))) << LastError();
    ASSERT_TRUE(WaitForWindowGone(dialog)) << LastError();

    // A recipe brought in: a page saved complete with the browser, copied in Explorer and pasted
    // onto the main window. Its photo is the walk's, saved beside it as the page names it.
    const std::wstring page = L"C:\\Fotos\\Bolo de chocolate simples.html";
    ASSERT_TRUE(CopyFileW(SamplePage(kBoloPage).c_str(), page.c_str(), FALSE));
    SetFileAttributesW(page.c_str(), FILE_ATTRIBUTE_NORMAL);
    CreateDirectoryW(L"C:\\Fotos\\Bolo de chocolate simples_files", nullptr);
    ASSERT_TRUE(CopyFileW(photo.c_str(),
                          (std::wstring(L"C:\\Fotos\\Bolo de chocolate simples_files\\") + kBoloPictureFile).c_str(),
                          FALSE));
    ASSERT_TRUE(CopyFilesToClipboard({page}));
    ASSERT_TRUE(PressCtrlV(main));
    dialog = WaitForWindow(app, L"#32770", kEntryTitle);
    ASSERT_NE(dialog, nullptr) << LastError();
    ASSERT_TRUE(Settle(main, 500)) << LastError();
    Shot(L"pegar-receta");
    ASSERT_TRUE(PostClick(Control(dialog, IDC_DISH_NAME_ACCEPT))) << LastError();
    ASSERT_TRUE(WaitForWindowGone(dialog)) << LastError();
    ASSERT_TRUE(PostCommand(main, IDM_NEW)) << LastError();

    ASSERT_TRUE(PostCommand(main, IDM_EXIT)) << LastError();
    EXPECT_EQ(WaitForExit(app).value_or(999), 0u) << LastError();
}
