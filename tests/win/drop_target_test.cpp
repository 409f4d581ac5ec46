// Dropping onto the main window, in-process: the drop target given data objects as Explorer and
// browsers offer them (a file, a link), what it reads from each, the effect it answers, and a
// dropped recipe file landing in the window with the dish name and category dialog open on it.
#include "app/drop_target.h"
#include "app/main_window.h"
#include "resources/resource_ids.h"
#include "state/app_state.h"
#include "ui/dialog.h"
#include "win_test_support.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A data object as another program offers it: the clipboard's contents through OLE.
IDataObject *OfferedObject(UINT format, const void *bytes, size_t size) {
    // The clipboard takes this memory only from a handle allocated with GMEM_MOVEABLE, and after a
    // successful SetClipboardData it belongs to the system, so only the failure path below frees
    // it.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    memcpy(GlobalLock(memory), bytes, size);
    GlobalUnlock(memory);
    // If the clipboard cannot be opened, the memory never passes to the system and is freed here;
    // the caller then gets nullptr, which the test's ASSERT_NE catches.
    if (!OpenClipboard(nullptr)) {
        GlobalFree(memory);
        return nullptr;
    }
    // Emptying first drops whatever the clipboard held, so the object offers only the one format
    // set next.
    EmptyClipboard();
    SetClipboardData(format, memory);
    CloseClipboard();
    IDataObject *data = nullptr;
    // OleGetClipboard wraps the clipboard's current contents in a data object holding one
    // reference, which the caller must Release.
    return OleGetClipboard(&data) == S_OK ? data : nullptr;
}

IDataObject *OfferedFile(const std::wstring &path) {
    // A CF_HDROP file list is double-null-terminated: the first null ends the path and the second
    // ends the list; each `+ L'\0'` adds one character to `list`.
    std::wstring list = path + L'\0' + L'\0';
    // The header starts zero-filled, so its point and non-client fields stay zero.
    std::string bytes(sizeof(DROPFILES), '\0');
    auto *drop = reinterpret_cast<DROPFILES *>(bytes.data());
    // pFiles is the byte offset of the file list from the start of the header, and the list
    // follows the header directly.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    // The list's size is counted in bytes: UTF-16 characters, including both terminating nulls.
    bytes.append(reinterpret_cast<const char *>(list.data()), list.size() * sizeof(wchar_t));
    return OfferedObject(CF_HDROP, bytes.data(), bytes.size());
}

IDataObject *OfferedLink(const std::wstring &url) {
    // The format is registered by name, which yields the id other programs use for a link offered
    // as UTF-16 text.
    const UINT format = RegisterClipboardFormatW(L"UniformResourceLocatorW");
    // The byte count includes the terminating null, so the reader finds the end of the URL.
    return OfferedObject(format, url.c_str(), (url.size() + 1) * sizeof(wchar_t));
}

} // namespace

TEST(DropTarget, FilesAndLinksAreReadAndADroppedRecipeFileLandsInTheWindow) {
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    // The recipe is reset so the checks after the drop see only what the dropped file put there.
    currentRecipe = Recipe{};
    const std::filesystem::path file = std::filesystem::temp_directory_path() / L"guisla_sopa.json";
    std::ofstream(file, std::ios::binary) << R"({"@type":"Recipe","name":"Sopa de ajo","recipeCategory":"Sopas",
        "recipeIngredient":["4 dientes de ajo","pan duro"],"recipeInstructions":"Cocer el pan con el ajo."})";

    IDataObject *link = OfferedLink(L"https://cocina.example/sopa");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(ReadDataObject(link).text, L"https://cocina.example/sopa");
    // A link yields only text; its file field stays empty.
    EXPECT_TRUE(ReadDataObject(link).file.empty());
    // This reference is released before OfferedFile replaces the clipboard's contents.
    link->Release();
    IDataObject *dropped = OfferedFile(file.wstring());
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(ReadDataObject(dropped).file, file.wstring());

    bool dialogSeen = false;
    // BuildMainWindow below blocks in the window's modal run, so the drop is done from inside that
    // run once the window is visible.
    WhenReady([] { return MainWindow != nullptr && IsWindowVisible(MainWindow); },
              [&] {
                  IDropTarget *target = CreateDropTarget(MainWindow);
                  // Three effects are offered, and the target must narrow them to copy alone.
                  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
                  EXPECT_EQ(target->DragEnter(dropped, MK_LBUTTON, POINTL{10, 10}, &effect), S_OK);
                  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
                  // The dialog opens while the queued drop message is dispatched, so this callback
                  // finds it, checks it and ends it, which lets the loading continue.
                  CallSoon([&] {
                      HWND dialog = FindOwnWindow(L"#32770", L"Introduce Datos");
                      if (dialog == nullptr) {
                          ADD_FAILURE() << "no dish name and category dialog";
                          return;
                      }
                      dialogSeen = true;
                      EXPECT_EQ(TextOf(GetDlgItem(dialog, IDC_DISH_NAME_EDIT)), L"Sopa de ajo");
                      // Zero-based index 7 is the eighth entry of the list, the one the trailing
                      // comment names.
                      EXPECT_EQ(SendDlgItemMessageW(dialog, IDC_CATEGORY_LIST, CB_GETCURSEL, 0, 0), 7); // 08 - Sopas
                      EndDialogWindow(dialog);
                  });
                  // DragEnter overwrote `effect`, so it is set again before Drop.
                  effect = DROPEFFECT_COPY;
                  EXPECT_EQ(target->Drop(dropped, MK_LBUTTON, POINTL{10, 10}, &effect), S_OK);
                  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
                  // The drop is taken after the drag has ended, from the window's queue.
                  MSG msg;
                  // Only kBringInMessage is taken from the queue. Dispatching it loads the file
                  // and opens the dialog, which the scheduled callback then ends.
                  while (PeekMessageW(&msg, MainWindow, kBringInMessage, kBringInMessage, PM_REMOVE)) {
                      DispatchMessageW(&msg);
                  }
                  EXPECT_EQ(currentRecipe.dishName, "Sopa de ajo");
                  // The JSON ingredient array is joined with CRLF, one line per entry.
                  EXPECT_EQ(currentRecipe.ingredients, "4 dientes de ajo\r\npan duro");
                  EXPECT_EQ(currentRecipe.elaboration, "Cocer el pan con el ajo.");
                  EXPECT_EQ(TextOf(GetDlgItem(MainWindow, IDC_INGREDIENTS_BOX)), L"4 dientes de ajo\r\npan duro");
                  // A disabled window (a dialog of its own open) takes nothing.
                  EnableWindow(MainWindow, FALSE);
                  effect = DROPEFFECT_COPY;
                  target->DragEnter(dropped, MK_LBUTTON, POINTL{10, 10}, &effect);
                  // Only the answered effect is checked here; DragEnter's return value is not.
                  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
                  // The window is enabled again before it is ended.
                  EnableWindow(MainWindow, TRUE);
                  target->Release();
                  // Ending the main window lets BuildMainWindow return.
                  EndDialogWindow(MainWindow);
              });
    BuildMainWindow(nullptr);
    // This fails if the dialog callback never ran, for example when no dialog opened during the
    // drop.
    EXPECT_TRUE(dialogSeen);
    // The data object is released only after the window's run, because the drop target used it
    // until then.
    dropped->Release();
    std::filesystem::remove(file);
    currentRecipe = Recipe{};
    OleUninitialize();
}
