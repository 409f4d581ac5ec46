// Fetching a recipe from a web address the user pasted: the page, and the picture of its first
// complete recipe, on a thread of their own. From half a second on a small window says
// "Descargando la receta..." with a bar and "Cancelar"; the main window keeps repainting and takes
// no commands meanwhile.
#ifndef GUISLA_APP_WEB_DOWNLOAD_H
#define GUISLA_APP_WEB_DOWNLOAD_H

#include <windows.h>

#include <string>

#include "import/picture_reference.h"
#include "import/recipe_source.h"
#include "import/web_fetch.h"

struct WebRecipe {
    Fetched page;             // its bytes are dropped once read
    SourceRead read;          // the recipes of the page
    ImportPicture picture;    // the first picture of the first complete recipe that could be fetched
    bool pictureOnly = false; // the address is a picture's, not a page's: `picture` is it
};

// Fetches `url` (UTF-8) and what the page's recipe needs. Returns false when the user cancelled;
// the result's outcome says what else went wrong.
bool DownloadRecipe(HWND mainWindow, const std::string &url, WebRecipe &result);

#endif
