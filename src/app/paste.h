// Bringing a recipe in from the clipboard or a drop: Ctrl+V or Shift+Insert on the main window, or a
// drop onto it, takes a file copied in Explorer, a web address, a path or JSON-LD copied as text, a
// picture file or a copied image. A recipe found lands in
// the main window as if typed after "Nuevo", and the dish name and category dialog opens on it; a
// picture alone becomes the recipe's picture while one is being written. Nothing is saved until
// "Grabar Receta".
#ifndef GUISLA_APP_PASTE_H
#define GUISLA_APP_PASTE_H

#include <windows.h>

#include <string>

#include "app/drop_target.h"

// Whether a key pressed is the paste key: Ctrl+V or Shift+Insert (without Alt).
bool IsPasteKey(const MSG &msg);

// Reads the clipboard and brings in what it holds; every outcome but success is a message.
void PasteIntoRecipe(HWND mainWindow);

// Brings in what a paste or a drop offers: a file, text (an address, a path, JSON-LD), or a copied
// image as PNG bytes.
void BringIn(HWND mainWindow, const Offered &offered, const std::string &picturePng = std::string());

// The picture of a recipe brought in is a file "importada_N.EXT" in the picture cache folder until
// the recipe is saved or abandoned; this deletes it (and is harmless when there is none).
void ForgetImportedPicture();

// The same once the recipe's picture is another file (one chosen with "Insertar Imagen", a found
// recipe opened); nothing while it is still the recipe's picture.
void ForgetImportedPictureIfReplaced();

// Deletes the "importada_*" files an earlier run left in the picture cache folder.
void DeleteLeftoverImportedPictures();

#endif
