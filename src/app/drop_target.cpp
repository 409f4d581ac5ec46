// Reading data objects (the clipboard's as well as a drag's) and the drop target's COM object.
#include "app/drop_target.h"

#include <shellapi.h>

#include <atomic>
#include <utility>

namespace {

// Drop writes this and TakeDroppedOffer empties it. A second drop that lands before the posted
// message is handled replaces the first offer.
Offered droppedOffer; // what the last drop brought, until the main window takes it

// Reads the block as text up to the first null or the block's end, whichever comes first, so a
// block with no terminator is still read within bounds. ANSI text is converted with the system
// code page. A failed lock or a failed conversion gives an empty string.
std::wstring HGlobalText(HGLOBAL memory, bool wide) {
    std::wstring text;
    const SIZE_T size = GlobalSize(memory);
    const void *bytes = GlobalLock(memory);
    if (bytes == nullptr) {
        return text;
    }
    if (wide) {
        const auto *chars = static_cast<const wchar_t *>(bytes);
        // The character count caps the scan: a 10-byte block is read as at most 5 wide characters.
        text.assign(chars, wcsnlen(chars, size / sizeof(wchar_t)));
    } else {
        const auto *chars = static_cast<const char *>(bytes);
        const size_t length = strnlen(chars, size);
        // The first call only asks for the length needed. The second fills a string of exactly
        // that size.
        const int count = MultiByteToWideChar(CP_ACP, 0, chars, static_cast<int>(length), nullptr, 0);
        text.assign(static_cast<size_t>(count > 0 ? count : 0), L'\0');
        if (count > 0) {
            MultiByteToWideChar(CP_ACP, 0, chars, static_cast<int>(length), text.data(), count);
        }
    }
    GlobalUnlock(memory);
    return text;
}

// The data of one clipboard format as an HGLOBAL, read through `read`; false when not offered.
template <typename Read> bool WithFormat(IDataObject *data, CLIPFORMAT format, Read read) {
    // lindex -1 asks for all of the data. Only HGLOBAL storage is requested, but the medium's type
    // is still checked below.
    FORMATETC wanted = {format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium = {};
    if (data->GetData(&wanted, &medium) != S_OK) {
        return false;
    }
    // `read` runs only on a usable HGLOBAL. The medium belongs to the caller once GetData
    // succeeds, so it is released whatever `read` answered.
    const bool done = medium.tymed == TYMED_HGLOBAL && medium.hGlobal != nullptr && read(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return done;
}

// DragEnter decides whether the drag is taken, and DragOver repeats that answer. Drop reads the
// data again, stores it and posts a message instead of acting inside the drag.
class DropTarget final : public IDropTarget {
public:
    explicit DropTarget(HWND window) : window_(window) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
            *object = static_cast<IDropTarget *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The count is atomic so that concurrent AddRef and Release calls keep it exact. The object
    // deletes itself when the last reference goes.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject *data, DWORD, POINTL, DWORD *effect) override {
        // The data object is read in full only to learn whether it offers anything. That result is
        // thrown away, and Drop reads the data again.
        takes_ = data != nullptr && IsWindowEnabled(window_) && !ReadDataObject(data).Empty();
        return Answer(effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD *effect) override { return Answer(effect); }
    HRESULT STDMETHODCALLTYPE DragLeave() override {
        takes_ = false;
        return S_OK;
    }
    // takes_ is set from what is actually read, so that Answer reports the real effect. It is
    // reset afterwards for the next drag.
    HRESULT STDMETHODCALLTYPE Drop(IDataObject *data, DWORD, POINTL, DWORD *effect) override {
        Offered offered;
        if (data != nullptr && IsWindowEnabled(window_)) {
            offered = ReadDataObject(data);
        }
        takes_ = !offered.Empty();
        if (takes_) {
            droppedOffer = std::move(offered);
            // Posting returns to the drag loop at once. BringIn runs later, from the window's own
            // message loop.
            PostMessageW(window_, kBringInMessage, 0, 0);
        }
        const HRESULT result = Answer(effect);
        takes_ = false;
        return result;
    }

private:
    HRESULT Answer(DWORD *effect) const {
        if (effect == nullptr) {
            return E_INVALIDARG;
        }
        *effect = takes_ ? (*effect & DROPEFFECT_COPY ? DROPEFFECT_COPY : *effect & DROPEFFECT_LINK) : DROPEFFECT_NONE;
        return S_OK;
    }

    HWND window_;
    // Starts at 1 for the pointer that CreateDropTarget hands out.
    std::atomic<ULONG> references_{1};
    bool takes_ = false;
};

} // namespace

Offered ReadDataObject(IDataObject *data) {
    Offered offered;
    if (data == nullptr) {
        return offered;
    }
    // Only the first file counts. With a null buffer, DragQueryFileW gives the length without the
    // terminator. The buffer gets one more slot for the terminator and is trimmed back afterwards.
    WithFormat(data, CF_HDROP, [&offered](HGLOBAL memory) {
        auto drop = static_cast<HDROP>(memory);
        const UINT length = DragQueryFileW(drop, 0, nullptr, 0);
        // Answering false leaves the file empty, so the text formats below are tried.
        if (length == 0 || length >= 32768) {
            return false;
        }
        std::wstring name(length + 1, L'\0');
        DragQueryFileW(drop, 0, name.data(), length + 1);
        name.resize(length);
        offered.file = std::move(name);
        return true;
    });
    if (!offered.file.empty()) {
        return offered;
    }
    // Registered on the first call only. The same name keeps the same format number for the whole
    // process.
    static const CLIPFORMAT kUrlWide = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"UniformResourceLocatorW"));
    static const CLIPFORMAT kUrl = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"UniformResourceLocator"));
    // The order decides which text wins: the wide URL, then the ANSI URL, then Unicode text. A
    // format whose text reads empty passes on to the next one.
    const std::pair<CLIPFORMAT, bool> texts[] = {{kUrlWide, true}, {kUrl, false}, {CF_UNICODETEXT, true}};
    for (const auto &[format, wide] : texts) {
        if (WithFormat(data, format, [&offered, wide = wide](HGLOBAL memory) {
                offered.text = HGlobalText(memory, wide);
                return !offered.text.empty();
            })) {
            break;
        }
    }
    return offered;
}

IDropTarget *CreateDropTarget(HWND window) {
    return new DropTarget(window);
}

Offered TakeDroppedOffer() {
    // std::exchange leaves droppedOffer empty, so a second call gives an empty Offered.
    return std::exchange(droppedOffer, Offered());
}
