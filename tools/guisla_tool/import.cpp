// guisla-tool import: reads every file, turns each recipe found into the store's values (Windows-1252
// texts within their fields' lengths, a category of the catalogue, a picture from a local source),
// then saves each through the program's saver.
#include "guisla_tool/import.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <new>
#include <sstream>

#include "guisla_tool/export.h"
#include "import/category_choice.h"
#include "import/recipe_file.h"
#include "import/web_recipe.h"
#include "import/code_page.h"
#include "import/recipe_source.h"
#include "guisla_tool/text_out.h"
#include "guisla_tool/tool_store.h"
#include "state/catalogue.h"
#include "store/file.h"
#include "store/save.h"
#include "store/schema_table.h"
#include "store/store.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// A page fetched from a web address the user gave, read as a page or as JSON; `problem` says why
// not (in Spanish) when it could not be fetched.
SourceRead ReadRecipeAddress(const std::string &address, std::string &pageUrl, std::string &problem) {
    FetchProgress progress;
    const Fetched page = FetchUrl(address, kMaxPageBytes, progress);
    // On any outcome but Ok, problem gets the text for the fetch and an empty SourceRead comes
    // back. Callers check problem, not read.problem.
    if (page.outcome != FetchOutcome::Ok) {
        problem = FetchProblemText(page);
        return SourceRead{};
    }
    // The fetch's finalUrl is kept for PrepareWebRecipe's picture fetch.
    pageUrl = page.finalUrl;
    return ReadFetchedPage(page);
}

// A recipe of a fetched page: pictures it carries inline (data:) as from a file, and otherwise the
// first of its picture addresses that gives a picture, fetched and kept for the save.
PreparedRecipe PrepareWebRecipe(const FoundRecipe &found, const std::string &pageUrl, const std::string &shown,
                                int category) {
    FoundRecipe inlineOnly = found;
    // Keeps only images that start with data:, so the first preparation fetches nothing.
    std::erase_if(inlineOnly.images, [](const std::string &image) { return image.rfind("data:", 0) != 0; });
    PreparedRecipe recipe = PrepareRecipe(inlineOnly, std::filesystem::path(), shown, category);
    // A refusal, or a picture already found in inline data, ends here without network access.
    if (!recipe.refusal.empty() || recipe.picture.found) {
        return recipe;
    }
    std::string firstProblem;
    FetchProgress progress;
    // Fetched with the full list of found images and the page address. On success its bytes are
    // already in memory, which lets the save loop skip ResolvePicture.
    recipe.picture = FetchRecipePicture(found, pageUrl, progress, firstProblem);
    if (recipe.picture.found) {
        // A placeholder name that carries the fetched extension: png gives imagen.png.
        recipe.values.picturePath = "imagen." + recipe.picture.extension;
        return recipe;
    }
    // When no address gives a picture, the recipe is still kept without one. A note is added only
    // if a problem text came back.
    if (!firstProblem.empty()) {
        recipe.notes.push_back("sin imagen: " + firstProblem);
    }
    return recipe;
}

std::string SaveFailure(SaveResult result) {
    // Saved gives empty text, and the final return covers values outside the listed cases.
    switch (result) {
    case SaveResult::Saved:
        return "";
    case SaveResult::NoDatabase:
        return "el esquema del almac\xC3\xA9n no tiene los seis campos";
    case SaveResult::KeysExhausted:
        return "el almac\xC3\xA9n ya no tiene claves libres";
    case SaveResult::PictureUnreadable:
        return "no se pudo leer la imagen";
    case SaveResult::Busy:
        return "otro programa (Mi guisla) tiene abierto el almac\xC3\xA9n";
    case SaveResult::DiskFull:
        return "disco lleno; el almac\xC3\xA9n queda como estaba";
    case SaveResult::WriteFailed:
        return "error al escribir; el almac\xC3\xA9n queda como estaba";
    case SaveResult::RollbackFailed:
        return "error al escribir, y el almac\xC3\xA9n puede haber quedado con parte de la receta";
    }
    return "error al escribir";
}

void PrintNotes(const PreparedRecipe &recipe, std::ostream &out) {
    for (const std::string &note : recipe.notes) {
        out << "  " << note << "\n";
    }
}

// Where the unreadable blocks of a page fail: "bloque 2: línea 30, columna 46; bloque 3: ...".
} // namespace

// Runs in phases: read the schema and last key, read and prepare every file, check that the store
// is writable, then save recipe by recipe. Nothing is written until every file has been read.
int ImportRecipes(const ImportRequest &request, std::ostream &out, std::ostream &err, const ToolOptions &options) {
    const std::filesystem::path folder = PathFromUtf8(request.storeFolder);
    int64_t lastKey = 0;
    {
        // Read only: the schema and the last key. Released before anything is written.
        ToolStore store;
        // The enclosing block ends the ToolStore's lifetime before anything is written.
        const StoreOpenResult opened = OpenToolStore(folder, store);
        if (opened != StoreOpenResult::Ok) {
            err << "guisla-tool: " << OpenFailureMessage(opened, folder) << ". No se ha grabado nada.\n";
            return kExitError;
        }
        // A schema with fewer than kSchemaFieldCount fields stops the import before any file is
        // read.
        if (store.schema.size() < static_cast<size_t>(kSchemaFieldCount)) {
            err << "guisla-tool: el esquema del almac\xC3\xA9n no tiene los seis campos; no se importa nada\n";
            return kExitError;
        }
        FieldSchema = store.schema;
        // A missing data file leaves lastKey at 0, so trial keys start at 1.
        if (!store.dataMissing && LastRecipeKeyOf(store.data, lastKey) != FileStatus::Ok) {
            err << "guisla-tool: no se pudo leer el fichero de datos\n";
            return kExitError;
        }
    }

    std::vector<PreparedRecipe> recipes;
    int fileProblems = 0;
    for (const std::string &name : request.files) {
        // A web address is fetched, the only time the tool reaches the network.
        const bool address = IsWebAddress(name);
        // For an address, path stays empty; only addresses fill pageUrl.
        const std::filesystem::path path = address ? std::filesystem::path() : PathFromUtf8(name);
        SourceRead read;
        std::string pageUrl;
        if (address) {
            std::string problem;
            read = ReadRecipeAddress(name, pageUrl, problem);
            if (!problem.empty()) {
                err << "guisla-tool: " << name << ": " << problem << "\n";
                ++fileProblems;
                continue;
            }
        } else {
            read = ReadRecipeFile(path);
        }
        // Remembered so that a failure partway through a file removes that file's recipes: each
        // file adds all of its recipes or none.
        const size_t recipesBefore = recipes.size();
        if (read.problem == SourceProblem::None) {
            try {
                for (const FoundRecipe &found : read.recipes) {
                    recipes.push_back(address ? PrepareWebRecipe(found, pageUrl, name, request.category)
                                              : PrepareRecipe(found, path, name, request.category));
                }
            } catch (const std::bad_alloc &) {
                // Nothing is written before every file is read: the store stays as it was.
                recipes.resize(recipesBefore);
                SourceRead noMemory;
                noMemory.problem = SourceProblem::NoMemory;
                err << "guisla-tool: " << name << ": " << SourceProblemText(noMemory) << "\n";
                ++fileProblems;
                continue;
            }
        }
        // A read problem skips the preparation above and is reported here, and the file adds no
        // recipes.
        if (read.problem != SourceProblem::None) {
            err << "guisla-tool: " << name << ": " << SourceProblemText(read) << "\n";
            ++fileProblems;
            continue;
        }
        // Unreadable blocks are reported, but the rest of the file is still imported.
        if (read.unreadableBlocks > 0) {
            err << "guisla-tool: " << name << ": " << read.unreadableBlocks
                << " bloque(s) application/ld+json no se pudieron leer (" << BlockProblems(read)
                << "); se leen los dem\xC3\xA1s\n";
        }
        // Counts of ignored duplicates and stubs are shown only in a trial run.
        if (request.trial && (read.duplicatesIgnored > 0 || read.stubsIgnored > 0)) {
            out << name << ": se deja " << read.duplicatesIgnored << " receta(s) repetida(s) y " << read.stubsIgnored
                << " sin ingredientes ni preparaci\xC3\xB3n junto a una completa\n";
        }
    }
    if (recipes.empty()) {
        err << "guisla-tool: no se encontr\xC3\xB3 ninguna receta que importar\n";
        return kExitError;
    }

    if (!request.trial) {
        // The store must be free before the first recipe is written: one held by the running
        // program is left alone entirely.
        SetStoreLocation(folder, "guisla");
        StoreFile probe;
        // Opening the data file for reading and writing before the first save refuses the whole
        // import while another program holds it. probe goes out of scope at the end of the block.
        const FileStatus status = OpenStoreFile(DataFilePath(), FileAccess::ReadWrite, probe);
        if (status != FileStatus::Ok) {
            err << "guisla-tool: "
                << (status == FileStatus::Busy ? "el almac\xC3\xA9n lo tiene abierto otro programa (\xC2\xBF"
                                                 "Mi guisla est\xC3\xA1 grabando o buscando?); "
                                                 "vuelva a intentarlo cuando termine"
                                               : "no se puede escribir en el fichero de datos de " + PathToUtf8(folder))
                << ". No se ha grabado nada.\n";
            return kExitError;
        }
    }

    int saved = 0;
    int refused = 0;
    bool stopped = false;
    // Only the trial numbering uses nextKey. Real saves report LastRecipeKey() + 1, read just
    // before each save, and refused recipes take no key.
    int64_t nextKey = lastKey + 1;
    for (PreparedRecipe &recipe : recipes) {
        const std::string where = " (" + recipe.source + ")";
        // After a stopping failure, every later recipe is refused without an attempt.
        if (!recipe.refusal.empty() || stopped) {
            out << "rechazada: " << recipe.shownName << where << ": "
                << (stopped ? "no se grab\xC3\xB3 tras el error anterior" : recipe.refusal) << "\n";
            ++refused;
            continue;
        }
        const std::string &category = recipe.categoryShown;
        if (request.trial) {
            out << "clave " << nextKey++ << " (prueba): " << recipe.shownName << " [" << category << "]" << where
                << "\n";
            PrintNotes(recipe, out);
            ++saved;
            continue;
        }
        // A found picture without bytes was not loaded during preparation and is read now from its
        // reference. A fetched one already has bytes and keeps them.
        if (recipe.picture.found && recipe.picture.bytes.empty()) { // fetched pictures are kept
            recipe.picture = ResolvePicture(recipe.pictureReference, recipe.sourcePath);
            if (!recipe.picture.found) {
                out << "rechazada: " << recipe.shownName << where << ": " << recipe.picture.why << "\n";
                ++refused;
                continue;
            }
        }
        PictureSource picture;
        size_t offset = 0;
        picture.size = static_cast<int64_t>(recipe.picture.bytes.size());
        // Copies the next slice from offset: for 100000 bytes and count 65536, got is 65536, then
        // 34464, then 0, and it always reports success. recipe and offset are captured by
        // reference and live through the save.
        picture.read = [&recipe, &offset](uint8_t *buffer, size_t count, size_t &got) {
            got = std::min(count, recipe.picture.bytes.size() - offset);
            std::copy_n(recipe.picture.bytes.data() + offset, got, reinterpret_cast<char *>(buffer));
            offset += got;
            return true;
        };
        SaveProgress progress;
        // The bar appears only when stderr is a terminal and only for pictures of at least
        // kImportProgressMinimumBytes.
        const bool showProgress = options.stderrIsTerminal && picture.size >= kImportProgressMinimumBytes;
        if (showProgress) {
            progress.positionChanged = [&err, &recipe](int position) {
                // A 30-character bar: position 50 gives 15 # and 15 dots, and \r redraws the same
                // line.
                const int filled = position * 30 / 100;
                err << "\rImagen de " << recipe.shownName << " [" << std::string(static_cast<size_t>(filled), '#')
                    << std::string(static_cast<size_t>(30 - filled), '.') << "] " << position << "%" << std::flush;
            };
            progress.pictureFinished = [&err] { err << "\n" << std::flush; };
        }
        const int64_t keyBefore = LastRecipeKey();
        // Without a found picture the saver gets nullptr and stores the recipe with no picture.
        const SaveResult result = SaveRecipeValues(recipe.values, recipe.picture.found ? &picture : nullptr, progress);
        // The bytes are dropped after each save, so a picture read here does not stay in memory
        // while later recipes are saved.
        recipe.picture.bytes = std::string();
        if (result != SaveResult::Saved) {
            out << "rechazada: " << recipe.shownName << where << ": " << SaveFailure(result) << "\n";
            ++refused;
            // Busy, RollbackFailed, KeysExhausted and NoDatabase stop the run. Any other failure
            // lets the next recipe try.
            stopped = result == SaveResult::Busy || result == SaveResult::RollbackFailed ||
                      result == SaveResult::KeysExhausted || result == SaveResult::NoDatabase;
            continue;
        }
        out << "clave " << keyBefore + 1 << ": " << recipe.shownName << " [" << category << "]" << where << "\n";
        PrintNotes(recipe, out);
        ++saved;
    }

    // The wording switches between singular and plural on saved == 1 and refused == 1.
    if (request.trial) {
        out << "Prueba: se importar\xC3\xAD" << (saved == 1 ? "a 1 receta" : "an " + std::to_string(saved) + " recetas")
            << ", " << refused << " rechazada" << (refused == 1 ? "" : "s") << ". No se ha escrito nada.\n";
    } else {
        out << "Importada" << (saved == 1 ? "" : "s") << " " << saved << " receta" << (saved == 1 ? "" : "s") << ", "
            << refused << " rechazada" << (refused == 1 ? "" : "s") << ".\n";
    }
    // Zero saved is an error even in a trial. Otherwise any refused recipe or file problem gives
    // kExitProblems.
    if (saved == 0) {
        return kExitError; // nothing went in (or would go in)
    }
    return refused > 0 || fileProblems > 0 ? kExitProblems : kExitOk;
}
