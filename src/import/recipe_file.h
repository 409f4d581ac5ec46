// A recipe file or saved page, read as the store will take its recipes: the file read whole (within
// its limits), each recipe's texts in Windows-1252 within their fields' lengths, its category, its
// picture from a local source; or, in Spanish, why it cannot come in. Used by the program's paste
// and by guisla-tool import.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "import/picture_reference.h"
#include "import/recipe_source.h"
#include "store/save.h"

// Reads a file and the recipes in it: a page when its name or first character says so, else JSON.
// A file over kMaxSourceBytes is TooLarge, one that cannot be read Unreadable, and running out of
// memory NoMemory; nothing is thrown.
SourceRead ReadRecipeFile(const std::filesystem::path &path);

// What is wrong with a file that gave no recipe, in Spanish (UTF-8): "no es JSON ...".
std::string SourceProblemText(const SourceRead &read);

// Where the unreadable ld+json blocks of a page fail ("bloque 2: línea 30, columna 46; ...").
std::string BlockProblems(const SourceRead &read);

struct PreparedRecipe {
    std::string source;    // the file, as given (UTF-8)
    std::string shownName; // UTF-8, one line
    RecipeSnapshot values; // Windows-1252
    int category = 0;
    std::string categoryShown; // its name, and what decided it unless --categoria did (UTF-8)
    std::filesystem::path sourcePath;
    std::string pictureReference;   // the reference that resolved; read again when saved
    ImportPicture picture;          // its bytes are dropped once checked, so that a long list holds no pictures
    std::string refusal;            // why it cannot go in; empty when it can
    std::vector<std::string> notes; // what the user should know (picture left out, characters changed)
};

// One recipe found in `source` (shown as `sourceShown`) as the store takes it; `forcedCategory`
// 1..29 sets its category, 0 lets its words choose. The picture is found and checked, and its bytes
// dropped: the caller reads `pictureReference` again when it saves.
PreparedRecipe PrepareRecipe(const FoundRecipe &found, const std::filesystem::path &source,
                             const std::string &sourceShown, int forcedCategory);
