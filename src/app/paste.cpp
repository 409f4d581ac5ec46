// The clipboard read, what it holds told apart (a file, a path, JSON-LD or a page's text), and the
// recipe or picture found put where "Nuevo" and the entry commands would put it.
#include "app/paste.h"

#include <gdiplus.h>
#include <shellapi.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/commands.h"
#include "app/drop_target.h"
#include "app/main_window.h"
#include "app/web_download.h"
#include "entry/picture_file_dialog.h"
#include "import/category_choice.h"
#include "import/code_page.h"
#include "import/recipe_file.h"
#include "picture/cache_name.h"
#include "picture/image_header.h"
#include "picture/picture_display.h"
#include "resources/resource_ids.h"
#include "state/app_state.h"
#include "state/main_menu.h"
#include "state/save_recipe.h"
#include "store/store.h"
#include "ui/text.h"

namespace {

const wchar_t kReplaceQuestion[] = L"\u00BFSustituir la receta que est\u00E1s escribiendo?";
const wchar_t kStartFirst[] = L"Para poner esta foto, empieza antes una receta con \u00ABNuevo\u00BB.";
const wchar_t kNothingToBring[] =
    L"Lo que has pegado no es una receta, ni un fichero de receta o p\u00E1gina guardada, ni una foto.";
const wchar_t kNoRecipeData[] = L"La p\u00E1gina no trae los datos de la receta. Gu\u00E1rdala con el navegador "
                                L"(Ctrl+S) y arrastra el fichero aqu\u00ED.";

// This holds the cache file written for the recipe now in the window. importedCount makes each
// name new within this run: importada_1, importada_2, and so on. Files left over from earlier runs
// are deleted at start-up.
std::wstring importedPicture; // the importada_N file of the recipe in the window; empty when none
int importedCount = 0;

std::wstring Utf8ToWide(const std::string &utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    }
    return wide;
}

std::string WideToUtf8(const std::wstring &wide) {
    if (wide.empty()) {
        return {};
    }
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                            nullptr);
    }
    return utf8;
}

// The box has no owner window.
void Say(const std::wstring &text) {
    MessageBoxW(nullptr, text.c_str(), kMessageCaption, MB_OK);
}

// What the clipboard holds: the first file copied in Explorer, or text, or a copied image.
struct Pasted {
    Offered offered;
    // Empty unless the clipboard held a DIB that could be converted.
    std::string picturePng; // a copied image (CF_DIB), written as a PNG
};

// A copied image (a DIB) as PNG bytes, written by GDI+; empty when it cannot be.
std::string DibAsPng(HGLOBAL memory) {
    std::string png;
    const auto *info = static_cast<const BITMAPINFO *>(GlobalLock(memory));
    if (info == nullptr) {
        return png;
    }
    const BITMAPINFOHEADER &header = info->bmiHeader;
    // This counts the RGBQUAD entries between the header and the pixels. It uses biClrUsed when
    // set, else 2^bits for 8 bits or fewer (8 bits gives 256), else none. With BI_BITFIELDS and a
    // plain 40-byte header, three masks follow the header and take the space of three RGBQUADs.
    size_t colours = header.biClrUsed != 0 ? header.biClrUsed : (header.biBitCount <= 8 ? 1u << header.biBitCount : 0);
    if (header.biCompression == BI_BITFIELDS && header.biSize == sizeof(BITMAPINFOHEADER)) {
        colours = 3;
    }
    const auto *bits = reinterpret_cast<const BYTE *>(info) + header.biSize + colours * sizeof(RGBQUAD);
    // The bitmap reads the pixels straight from the locked clipboard block. That is why the block
    // stays locked until the bitmap is deleted.
    if (Gdiplus::Bitmap *bitmap = Gdiplus::Bitmap::FromBITMAPINFO(info, const_cast<BYTE *>(bits))) {
        IStream *stream = nullptr;
        // {557CF406-1A04-11D3-9A73-0000F81EF32E}: GDI+'s PNG encoder.
        const CLSID pngEncoder = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
        // TRUE makes the stream free its own HGLOBAL on Release. Stat's cbSize gives the number of
        // bytes written, because the HGLOBAL may be larger.
        if (CreateStreamOnHGlobal(nullptr, TRUE, &stream) == S_OK) {
            if (bitmap->Save(stream, &pngEncoder, nullptr) == Gdiplus::Ok) {
                HGLOBAL written = nullptr;
                if (GetHGlobalFromStream(stream, &written) == S_OK) {
                    STATSTG stat = {};
                    stream->Stat(&stat, STATFLAG_NONAME);
                    const char *data = static_cast<const char *>(GlobalLock(written));
                    if (data != nullptr) {
                        png.assign(data, static_cast<size_t>(stat.cbSize.QuadPart));
                        GlobalUnlock(written);
                    }
                }
            }
            stream->Release();
        }
        delete bitmap;
    }
    GlobalUnlock(memory);
    return png;
}

// It makes up to 10 tries, 20 ms apart. The formats are tested in the order file, Unicode text,
// DIB, and the first one present decides. For example, a CF_HDROP whose name is too long gives an
// empty Pasted even when text is present too. Everything is copied out before CloseClipboard,
// because the handles belong to the clipboard.
Pasted ReadClipboard(HWND window) {
    Pasted pasted;
    bool open = false;
    for (int attempt = 0; attempt < 10 && !open; ++attempt) {
        open = OpenClipboard(window) != FALSE; // another program may hold it for a moment
        if (!open) {
            Sleep(20);
        }
    }
    if (!open) {
        return pasted;
    }
    if (HANDLE drop = GetClipboardData(CF_HDROP)) {
        const UINT length = DragQueryFileW(static_cast<HDROP>(drop), 0, nullptr, 0);
        if (length > 0 && length < 32768) {
            std::wstring name(length + 1, L'\0');
            DragQueryFileW(static_cast<HDROP>(drop), 0, name.data(), length + 1);
            name.resize(length);
            pasted.offered.file = name;
        }
    } else if (HANDLE text = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto *chars = static_cast<const wchar_t *>(GlobalLock(text))) {
            // The scan is capped by the block's size, in case the block holds no terminator.
            const size_t limit = GlobalSize(text) / sizeof(wchar_t);
            pasted.offered.text.assign(chars, wcsnlen(chars, limit));
            GlobalUnlock(text);
        }
    } else if (HANDLE dib = GetClipboardData(CF_DIB)) {
        pasted.picturePng = DibAsPng(static_cast<HGLOBAL>(dib));
    }
    CloseClipboard();
    return pasted;
}

std::wstring Trimmed(const std::wstring &text) {
    // Blanks are spaces, tabs, line ends and no-break spaces. For example, L"  a b\n" gives L"a
    // b", and all-blank text gives an empty string.
    const size_t first = text.find_first_not_of(L" \t\r\n\u00A0");
    if (first == std::wstring::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(L" \t\r\n\u00A0") - first + 1);
}

bool StartsWithNoCase(const std::wstring &text, const wchar_t *prefix) {
    const size_t length = wcslen(prefix);
    return text.size() >= length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

// Whether a file is a picture the program shows, by its first bytes.
bool IsPictureFile(const std::wstring &path) {
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    if (!file) {
        return false;
    }
    // clear() resets the eof and fail flags left by an earlier short read, so the next seek works.
    // The count actually read is returned, which may be short at the end of the file.
    const ImageHeader header = ReadImageHeader([&file](uint64_t offset, uint8_t *buffer, size_t count) -> size_t {
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(reinterpret_cast<char *>(buffer), static_cast<std::streamsize>(count));
        return static_cast<size_t>(file.gcount());
    });
    return header.format != ImageFormat::Unknown;
}

// Nothing is asked while the editing commands are locked, as after a save, nor while every field
// is empty.
bool RecipeBeingWritten() {
    return EditingCommandsEnabled() && (!currentRecipe.dishName.empty() || !currentRecipe.ingredients.empty() ||
                                        !currentRecipe.elaboration.empty() || !currentRecipe.picturePath.empty());
}

// Writes a recipe's picture to the cache folder as importada_N.EXT; empty when it cannot.
std::wstring WriteImportedPicture(const ImportPicture &picture) {
    // importedCount grows even when the write fails, so no number is reused. An empty extension
    // gives a name with no dot. The stream's state after close shows whether both the write and
    // the close worked, and a partial file is deleted.
    const std::string extension = SafeCacheExtension(picture.extension);
    const std::wstring path = AnsiToWide(PictureCacheFolder) + L"importada_" + std::to_wstring(++importedCount) +
                              (extension.empty() ? L"" : L"." + AnsiToWide(extension));
    std::ofstream file(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
    file.write(picture.bytes.data(), static_cast<std::streamsize>(picture.bytes.size()));
    file.close();
    if (!file) {
        DeleteFileW(path.c_str());
        return {};
    }
    return path;
}

// A picture alone: the recipe's picture, as if chosen with "Insertar Imagen".
void TakePicture(const std::wstring &path) {
    // The recipe's fields change only once the path is accepted, so a refusal leaves the current
    // picture as it was.
    if (!EditingCommandsEnabled()) {
        Say(kStartFirst);
        return;
    }
    std::string picturePath;
    std::wstring picturePathWide;
    if (!AcceptPicturePath(path, picturePath, picturePathWide)) {
        Say(L"La ruta de esta foto es demasiado larga o tiene letras que el programa no puede guardar.");
        return;
    }
    ForgetImportedPicture();
    currentRecipe.picturePath = picturePath;
    currentRecipe.picturePathWide = picturePathWide;
    ShowPictureFile(currentRecipe.picturePathWide);
}

// A picture's bytes alone (a copied image, a picture address): written to the cache folder as
// importada_N.EXT and taken as a picture file is.
void TakePictureBytes(const ImportPicture &picture) {
    if (!EditingCommandsEnabled()) {
        Say(kStartFirst);
        return;
    }
    // The new file is written first and deleted again, without a message, if its path is refused.
    const std::wstring path = WriteImportedPicture(picture);
    if (path.empty()) {
        Say(L"No se pudo escribir la foto en la carpeta de trabajo del programa.");
        return;
    }
    std::string picturePath;
    std::wstring picturePathWide;
    if (!AcceptPicturePath(path, picturePath, picturePathWide)) {
        DeleteFileW(path.c_str());
        return;
    }
    // This must come before importedPicture is set. Otherwise it would delete the file just
    // written.
    ForgetImportedPicture();
    importedPicture = path;
    currentRecipe.picturePath = picturePath;
    currentRecipe.picturePathWide = picturePathWide;
    ShowPictureFile(currentRecipe.picturePathWide);
}

// The recipes read from a file or from text: the first complete one lands in the window.
// `fetched`, when found, is the recipe's picture already fetched from the web.
void TakeRecipes(HWND mainWindow, const SourceRead &read, const std::filesystem::path &source,
                 const std::wstring &shown, bool picturesOnlyInline, const ImportPicture &fetched = ImportPicture()) {
    if (read.problem != SourceProblem::None) {
        Say(L"No se puede traer una receta de " + shown + L":\r\n" + Utf8ToWide(SourceProblemText(read)) + L".");
        return;
    }
    // This picks the first recipe that has a name, ingredients and steps. If the first of three
    // lacks steps, the second one lands.
    auto found = read.recipes.begin();
    while (found != read.recipes.end() && (found->name.empty() || found->ingredients.empty() || found->steps.empty())) {
        ++found;
    }
    if (found == read.recipes.end()) {
        Say(L"En " + shown + L" no hay ninguna receta completa (con nombre, ingredientes y preparaci\u00F3n).");
        return;
    }
    FoundRecipe recipe = *found;
    if (picturesOnlyInline) { // pasted text has no folder of its own: only pictures it carries
        // rfind(..., 0) tests the prefix, so only images given inline as "data:" references are
        // kept.
        std::erase_if(recipe.images, [](const std::string &image) { return image.rfind("data:", 0) != 0; });
    }
    // When ChooseCategory gives 0, PrepareRecipe gets 1. Further down, the recipe keeps its former
    // categoryNumber with an empty categoryName.
    const int category = ChooseCategory(recipe).number;
    LoadFieldSchema(); // the fields' lengths, as "Grabar Receta" will check them
    const PreparedRecipe prepared = PrepareRecipe(recipe, source, WideToUtf8(shown), category != 0 ? category : 1);
    if (!prepared.refusal.empty()) {
        Say(L"No se puede traer la receta \u00AB" + Utf8ToWide(OneLine(recipe.name)) + L"\u00BB: " +
            Utf8ToWide(prepared.refusal) + L".");
        return;
    }
    ImportPicture picture = fetched;
    // A picture fetched together with the page wins. Otherwise the prepared reference is resolved
    // against the source file.
    if (!picture.found && prepared.picture.found) {
        picture = ResolvePicture(prepared.pictureReference, source);
    }
    // This is asked only after every check has passed. Answering No leaves the window, the recipe
    // and the cache files untouched.
    if (RecipeBeingWritten() &&
        MessageBoxW(nullptr, kReplaceQuestion, kMessageCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return;
    }

    // The old imported file is deleted first so that importedPicture can hold the new one.
    ForgetImportedPicture();
    currentRecipe.dishName = prepared.values.dishName;
    currentRecipe.ingredients = prepared.values.ingredients;
    currentRecipe.elaboration = prepared.values.elaboration;
    currentRecipe.picturePath.clear();
    currentRecipe.picturePathWide.clear();
    if (category != 0) {
        currentRecipe.categoryNumber = category;
        currentRecipe.categoryName = CategoryCatalogue.displayName[static_cast<size_t>(category)];
    } else {
        currentRecipe.categoryName.clear();
    }
    // A picture that cannot be written or accepted is dropped, and the recipe still comes in
    // without it.
    if (picture.found) {
        const std::wstring path = WriteImportedPicture(picture);
        if (!path.empty() && AcceptPicturePath(path, currentRecipe.picturePath, currentRecipe.picturePathWide)) {
            importedPicture = path;
        } else if (!path.empty()) {
            DeleteFileW(path.c_str());
        }
    }
    ShowRecipeTexts();
    if (currentRecipe.picturePath.empty()) {
        ClearPictureBox();
    } else {
        ShowPictureFile(currentRecipe.picturePathWide);
    }
    UnlockEditingCommands();
    // This counts every other recipe read, complete or not: 3 read gives "trae 2 más". It cannot
    // underflow, since `found` pointed into read.recipes.
    const size_t others = read.recipes.size() - 1;
    if (others > 0) {
        Say(L"Se ha tra\u00EDdo la primera receta completa; " + shown +
            (others == 1 ? L" trae otra m\u00E1s." : L" trae " + std::to_wstring(others) + L" m\u00E1s."));
    }
    // It goes through RunGuarded, so it is dropped silently if a guarded dialog is open.
    RunMainCommand(mainWindow, IDM_INSERT_DISH_CATEGORY);
}

void TakeFile(HWND mainWindow, const std::wstring &path) {
    // Messages show only the file name, between « and ».
    const std::wstring shown = L"\u00AB" + std::filesystem::path(path).filename().wstring() + L"\u00BB";
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Say(L"No se encuentra el fichero " + shown + L".");
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Say(kNothingToBring);
        return;
    }
    // The file's first bytes decide whether it is a picture, not its extension. Anything else goes
    // to the recipe reader, which reports what it cannot read.
    if (IsPictureFile(path)) {
        TakePicture(path);
        return;
    }
    TakeRecipes(mainWindow, ReadRecipeFile(std::filesystem::path(path)), std::filesystem::path(path), shown, false);
}

// A web address: the page fetched, and the picture of its recipe.
void TakeAddress(HWND mainWindow, const std::wstring &address) {
    // Any blank inside means the text is not one single address.
    if (address.find_first_of(L" \t\r\n") != std::wstring::npos) {
        Say(kNothingToBring);
        return;
    }
    WebRecipe web;
    if (!DownloadRecipe(mainWindow, WideToUtf8(address), web)) {
        return; // cancelled: everything stays as it was
    }
    if (web.page.outcome != FetchOutcome::Ok) {
        Say(Utf8ToWide(FetchProblemText(web.page)));
        return;
    }
    // An address that gave a picture rather than a page is taken like pasted picture bytes.
    if (web.pictureOnly) {
        TakePictureBytes(web.picture);
        return;
    }
    // A page that loaded but held no recipe data gets the advice to save it, rather than the
    // reader's problem text.
    if (web.read.problem != SourceProblem::None) {
        Say(kNoRecipeData);
        return;
    }
    // With no source path, only the inline "data:" images and the picture fetched with the page
    // can become the recipe's picture.
    TakeRecipes(mainWindow, web.read, std::filesystem::path(), L"la p\u00E1gina", true, web.picture);
}

void TakeText(HWND mainWindow, const std::wstring &pastedText) {
    const std::wstring text = Trimmed(pastedText);
    if (text.empty()) {
        return;
    }
    // The tests run in order: address, then JSON or markup by first character, then a one-line
    // path, else nothing.
    if (StartsWithNoCase(text, L"http://") || StartsWithNoCase(text, L"https://")) {
        TakeAddress(mainWindow, text);
        return;
    }
    if (text[0] == L'{' || text[0] == L'[' || text[0] == L'<') {
        const std::string utf8 = WideToUtf8(text);
        // The flag is true only for text starting with '<', the markup case. Text starting with
        // '{' or '[' is read the other way.
        TakeRecipes(mainWindow, ReadRecipeSource(utf8, text[0] == L'<'), std::filesystem::path(), L"el texto pegado",
                    true);
        return;
    }
    std::wstring path = text;
    // Enclosing double quotes are removed: "\"C:\\r.json\"" becomes C:\r.json.
    if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') {
        path = path.substr(1, path.size() - 2);
    }
    // Text of one line and under 32768 characters is tried as a path. TakeFile reports a file that
    // does not exist.
    if (path.find_first_of(L"\r\n") == std::wstring::npos && path.size() < 32768) {
        TakeFile(mainWindow, path);
        return;
    }
    Say(kNothingToBring);
}

} // namespace

bool IsPasteKey(const MSG &msg) {
    // A negative GetKeyState means the key is held down. Holding Alt rules out both keys.
    if (msg.message != WM_KEYDOWN || GetKeyState(VK_MENU) < 0) {
        return false;
    }
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    // Ctrl+Shift+V and Ctrl+Shift+Insert are not taken as paste.
    return (msg.wParam == 'V' && control && !shift) || (msg.wParam == VK_INSERT && shift && !control);
}

void BringIn(HWND mainWindow, const Offered &offered, const std::string &picturePng) {
    static bool busy = false; // a second one while one asks or shows its dialog is dropped
    // A null currentMenuBar, as after the main window has ended, drops the offer silently. So does
    // an open guarded dialog.
    if (busy || secondaryDialogOpen || currentMenuBar == nullptr) {
        return;
    }
    busy = true;
    // A file wins over text, and text over a picture.
    if (!offered.file.empty()) {
        TakeFile(mainWindow, offered.file);
    } else if (!offered.text.empty()) {
        TakeText(mainWindow, offered.text);
    } else if (!picturePng.empty()) {
        ImportPicture picture;
        picture.found = true;
        picture.bytes = picturePng;
        picture.extension = "png";
        TakePictureBytes(picture);
    } else {
        Say(kNothingToBring);
    }
    busy = false;
}

void PasteIntoRecipe(HWND mainWindow) {
    // These checks come before the clipboard is opened, so it is not held for nothing.
    if (secondaryDialogOpen || currentMenuBar == nullptr) {
        return;
    }
    const Pasted pasted = ReadClipboard(mainWindow);
    BringIn(mainWindow, pasted.offered, pasted.picturePng);
}

void ForgetImportedPicture() {
    if (!importedPicture.empty()) {
        // A failed delete is not reported, and the path is forgotten all the same.
        DeleteFileW(importedPicture.c_str());
        importedPicture.clear();
    }
}

void ForgetImportedPictureIfReplaced() {
    // The file is kept while it is still the recipe's picture, and deleted once the recipe points
    // elsewhere.
    if (!importedPicture.empty() && currentRecipe.picturePathWide != importedPicture) {
        ForgetImportedPicture();
    }
}

void DeleteLeftoverImportedPictures() {
    const std::wstring folder = AnsiToWide(PictureCacheFolder);
    WIN32_FIND_DATAW found = {};
    // The names are appended straight onto PictureCacheFolder, so the folder must end with a
    // separator. Folders matching the pattern are skipped.
    HANDLE search = FindFirstFileW((folder + L"importada_*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            DeleteFileW((folder + found.cFileName).c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}
