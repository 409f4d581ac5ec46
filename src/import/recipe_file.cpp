// From a file's bytes to recipes the store takes, with the reasons for those it does not.
#include "import/recipe_file.h"

#include <fstream>
#include <iterator>
#include <new>

#include "import/category_choice.h"
#include "import/code_page.h"
#include "state/catalogue.h"
#include "store/schema_table.h"
#include "store/store.h"

namespace {

// The text on one line between quotation marks, so that a name from the page stands apart inside a
// Spanish message.
std::string Quoted(const std::string &utf8) {
    return "\xC2\xAB" + OneLine(utf8) + "\xC2\xBB";
}

// Each line is stripped of control characters and converted to Windows-1252, with the one report
// collecting changes across all lines, and the lines are joined by CR LF with no trailing
// separator. A separator is added only once the text is non-empty, so {"", "sal"} gives "sal"
// while {"2 huevos", "sal"} gives "2 huevos\r\nsal"; no lines at all give "", which PrepareRecipe
// counts as missing.
std::string JoinLines(const std::vector<std::string> &lines, Cp1252Report &report) {
    std::string text;
    for (const std::string &line : lines) {
        if (!text.empty()) {
            text += "\r\n";
        }
        text += Utf8ToCp1252(WithoutControlCharacters(line), report);
    }
    return text;
}

// The category: --categoria, else what the recipe's words say. On failure, the refusal names what
// the page gave as its category.
int CategoryFor(const FoundRecipe &found, int forced, std::string &shown, std::string &refusal) {
    // A forced category is taken as it is; what is shown is only its catalogue name, converted
    // from Windows-1252.
    if (forced != 0) {
        shown = Cp1252ToUtf8(CategoryCatalogue.displayName[static_cast<size_t>(forced)]);
        return forced;
    }
    const CategoryChoice choice = ChooseCategory(found);
    // A number of 0 means the recipe's words matched no category.
    if (choice.number != 0) {
        shown = Cp1252ToUtf8(CategoryCatalogue.displayName[static_cast<size_t>(choice.number)]) + ": " +
                Quoted(choice.word) + " en " + choice.where;
        return choice.number;
    }
    // Every name the page gave, from categories, then cuisines, then keywords, is quoted for the
    // refusal.
    std::vector<std::string> tried;
    for (const std::vector<std::string> *list : {&found.categories, &found.cuisines, &found.keywords}) {
        for (const std::string &name : *list) {
            tried.push_back(Quoted(name));
        }
    }
    if (tried.empty()) {
        refusal = "ni su nombre ni sus ingredientes dicen su categor\xC3\xAD"
                  "a, y la p\xC3\xA1gina no la da (recipeCategory, recipeCuisine ni keywords)";
    } else {
        refusal = "ninguna categor\xC3\xAD"
                  "a del cat\xC3\xA1logo corresponde a ";
        // At most six names are listed; with more, " ..." follows the sixth.
        for (size_t i = 0; i < tried.size() && i < 6; ++i) {
            refusal += (i == 0 ? "" : ", ") + tried[i];
        }
        if (tried.size() > 6) {
            refusal += " ...";
        }
        refusal += " ni a su nombre o sus ingredientes";
    }
    // Both refusals end by pointing to --categoria.
    refusal += "; ind\xC3\xAD"
               "quela con --categoria NOMBRE";
    return 0;
}

// A field too long for the store: the field's name, its length and the length it allows.
// Without a schema (none loaded) the lengths are left to the save, which refuses the recipe then.
std::string LengthProblem(const std::string &field, size_t length, const FieldDescriptor *descriptor) {
    if (descriptor == nullptr) {
        return "";
    }
    // The length compared is that of the text already in Windows-1252: 300 bytes against a maximum
    // of 255 gives a problem naming both numbers.
    const int64_t maximum = descriptor->maxLength;
    if (static_cast<int64_t>(length) <= maximum) {
        return "";
    }
    return "\"" + field + "\" tiene " + std::to_string(length) + " bytes y el campo admite " + std::to_string(maximum);
}

} // namespace

SourceRead ReadRecipeFile(const std::filesystem::path &path) {
    SourceRead read;
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    // A failing file_size is not refused here; the open or read below then decides.
    if (!error && size > kMaxSourceBytes) {
        read.problem = SourceProblem::TooLarge;
        return read;
    }
    try {
        std::ifstream file(path, std::ios::binary);
        std::string bytes;
        // A directory is refused before anything is read from it.
        if (std::filesystem::is_directory(path, error) || !file) {
            read.problem = SourceProblem::Unreadable;
            return read;
        }
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (file.bad()) {
            read.problem = SourceProblem::Unreadable;
            return read;
        }
        // Whether the bytes are a page depends on the file name and on the bytes themselves.
        return ReadRecipeSource(bytes, LooksLikeHtml(PathToUtf8(path.filename()), bytes));
    } catch (const std::bad_alloc &) {
        // Reset so that nothing partly filled before the allocation failure is returned with
        // NoMemory.
        read = SourceRead{};
        read.problem = SourceProblem::NoMemory;
        return read;
    }
}

std::string BlockProblems(const SourceRead &read) {
    std::string text;
    for (const std::string &problem : read.blockProblems) {
        text += (text.empty() ? "" : "; ") + problem;
    }
    // With no recorded place of failure, a generic reason stands in its place.
    return text.empty() ? "no son JSON v\xC3\xA1lido" : text;
}

std::string SourceProblemText(const SourceRead &read) {
    switch (read.problem) {
    case SourceProblem::NotJson:
        return "no es JSON (ni una p\xC3\xA1gina web)" +
               (read.blockProblems.empty() ? std::string() : "; falla en la " + read.blockProblems.front());
    case SourceProblem::NoJsonLd:
        return "la p\xC3\xA1gina no tiene datos de receta (ning\xC3\xBAn bloque application/ld+json)";
    case SourceProblem::UnreadableJsonLd:
        return std::to_string(read.unreadableBlocks) +
               " bloque(s) application/ld+json de la p\xC3\xA1gina no se pudieron leer (" + BlockProblems(read) + ")";
    case SourceProblem::NoRecipe:
        return "no hay ninguna receta (Recipe) en su JSON-LD";
    case SourceProblem::TooLarge:
        // kMaxSourceBytes >> 20 gives whole mebibytes, rounded down: 16 777 216 bytes shows as
        // "16".
        return "es demasiado grande para leerlo (m\xC3\xA1s de " + std::to_string(kMaxSourceBytes >> 20) +
               " MB, o un JSON de demasiados valores)";
    case SourceProblem::UnknownCharset:
        return "est\xC3\xA1 en el juego de caracteres \"" + read.charset + "\", que no se puede leer";
    case SourceProblem::Unreadable:
        return "no se pudo leer";
    case SourceProblem::NoMemory:
        return "no hay memoria para leerlo; no se importa nada de \xC3\xA9l";
    case SourceProblem::None:
        break;
    }
    // None, and any value the switch does not return for, gives "".
    return "";
}

PreparedRecipe PrepareRecipe(const FoundRecipe &found, const std::filesystem::path &source,
                             const std::string &sourceShown, int forcedCategory) {
    PreparedRecipe recipe;
    recipe.source = sourceShown;
    recipe.shownName = found.name.empty() ? "(sin nombre)" : OneLine(found.name);
    Cp1252Report report;
    recipe.values.dishName = Utf8ToCp1252(WithoutControlCharacters(found.name), report);
    // The search resumes at the same index, which now holds the space, so "Tarta\r\nde queso"
    // becomes "Tarta de queso"; only CR LF pairs are replaced.
    for (size_t at = recipe.values.dishName.find("\r\n"); at != std::string::npos;
         at = recipe.values.dishName.find("\r\n", at)) {
        recipe.values.dishName.replace(at, 2, " "); // a line separator inside a name
    }
    recipe.values.ingredients = JoinLines(found.ingredients, report);
    recipe.values.elaboration = JoinLines(found.steps, report);

    // Every problem is gathered before returning, so one refusal names them all, joined by "; ".
    std::vector<std::string> problems;
    if (recipe.values.dishName.empty()) {
        problems.push_back("no tiene nombre (name)");
    }
    if (recipe.values.ingredients.empty()) {
        problems.push_back("no tiene ingredientes (recipeIngredient)");
    }
    if (recipe.values.elaboration.empty()) {
        problems.push_back("no tiene preparaci\xC3\xB3n (recipeInstructions)");
    }
    // The entries hold references to the converted values, so lengths are measured in Windows-1252
    // bytes.
    const struct {
        const char *field;
        const std::string &value;
        int position;
    } texts[] = {{"Plato", recipe.values.dishName, kFieldDishName},
                 {"Ingredientes", recipe.values.ingredients, kFieldIngredients},
                 {"Preparaci\xC3\xB3n", recipe.values.elaboration, kFieldElaboration}};
    for (const auto &text : texts) {
        // SchemaDescriptor may give null, and LengthProblem then leaves the length to the save.
        const std::string problem = LengthProblem(text.field, text.value.size(), SchemaDescriptor(text.position));
        if (!problem.empty()) {
            problems.push_back(problem);
        }
    }
    std::string categoryRefusal;
    recipe.category = CategoryFor(found, forcedCategory, recipe.categoryShown, categoryRefusal);
    if (recipe.category == 0) {
        problems.push_back(categoryRefusal);
    } else {
        // The stored category name is the catalogue's own Windows-1252 text.
        recipe.values.categoryName = CategoryCatalogue.displayName[static_cast<size_t>(recipe.category)];
    }
    for (const std::string &problem : problems) {
        recipe.refusal += (recipe.refusal.empty() ? "" : "; ") + problem;
    }
    // A refused recipe returns here, before any picture reference reaches the file system.
    if (!recipe.refusal.empty()) {
        return recipe;
    }

    std::string firstReason;
    recipe.sourcePath = source;
    // The first reference that resolves wins, and its bytes are dropped at once. Until then, the
    // reason of the first failure is kept.
    for (const std::string &reference : found.images) {
        recipe.picture = ResolvePicture(reference, source);
        if (recipe.picture.found) {
            recipe.pictureReference = reference;
            recipe.picture.bytes = std::string();
            break;
        }
        if (firstReason.empty()) {
            firstReason = recipe.picture.why;
        }
    }
    // The note appears only when some reference failed; a recipe naming no picture gets none.
    if (!recipe.picture.found && !firstReason.empty()) {
        recipe.notes.push_back("sin imagen: " + firstReason);
    }
    if (recipe.picture.found) {
        // The saver stores the extension of this path, as the program does for a chosen file.
        recipe.values.picturePath = "imagen." + recipe.picture.extension;
    }
    if (!report.transliterated.empty()) {
        std::string note = "transcrito:";
        for (const std::string &entry : report.transliterated) {
            note += " " + entry + ";";
        }
        // Removes the semicolon after the last entry.
        note.pop_back();
        recipe.notes.push_back(note);
    }
    if (!report.lost.empty()) {
        std::string note = "sin equivalente en Windows-1252, escrito como \"?\":";
        for (const std::string &character : report.lost) {
            // Each lost character is listed once, as the report already holds them.
            note += " " + character;
        }
        recipe.notes.push_back(note);
    }
    return recipe;
}
