// A recipe fetched from the web: the page read as the import reads a file, and the picture its
// recipe names fetched from where the page says. Shared by the program's paste and guisla-tool.
#pragma once

#include <string>

#include "import/picture_reference.h"
#include "import/recipe_source.h"
#include "import/web_fetch.h"

// A fetched page read as a page, or as JSON when its first character says so.
SourceRead ReadFetchedPage(const Fetched &page);

// Bytes fetched as a picture: found when the program shows them (by their first bytes), with the
// extension of their media type ("jpg" when it names none). Their bytes are moved out.
ImportPicture PictureOfFetched(Fetched &fetched);

// The first picture a recipe names that can be fetched and shown, each address resolved against
// the page's and fetched in turn (the progress starts again for each; a cancel stops the search).
// When none could be, `why` says (in Spanish) what went wrong with the first one tried.
ImportPicture FetchRecipePicture(const FoundRecipe &recipe, const std::string &pageUrl, FetchProgress &progress,
                                 std::string &why);
