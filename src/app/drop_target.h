// What a drop or a paste offers the program, read from an OLE data object, and the main window's
// drop target: files from Explorer, a link or a picture dragged from a browser, text.
#ifndef GUISLA_APP_DROP_TARGET_H
#define GUISLA_APP_DROP_TARGET_H

#include <ole2.h>
#include <windows.h>

#include <string>

// The first file offered, or else the text: a browser's link (its URL formats) before plain text.
struct Offered {
    std::wstring file;
    std::wstring text;
    bool Empty() const { return file.empty() && text.empty(); }
};

// Reads what a data object offers; empty when it offers nothing the program takes.
Offered ReadDataObject(IDataObject *data);

// A drop target for `window` (reference count 1): a drop it can take is handed to the window as
// kBringInMessage, after the drag has ended, so that nothing the program asks holds up the program
// the drag came from. Nothing is taken while the window is disabled (a dialog of its own is open).
IDropTarget *CreateDropTarget(HWND window);

// Posted to the main window after a drop; TakeDroppedOffer gives what was dropped (once).
constexpr UINT kBringInMessage = WM_APP + 1;
Offered TakeDroppedOffer();

#endif
