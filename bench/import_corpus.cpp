// The import over a folder of real pages saved from recipe sites, each beside the fields another
// project extracted from it (SITE/NAME.html and SITE/NAME.json): how many recipes come in, how many
// find their category and by which word, how often the dish name, ingredients and steps equal the
// extracted ones, and how long the reading takes next to one plain read of the same bytes.
// Run: import_corpus FOLDER [--lista]   (--lista prints one line per page)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "import/category_choice.h"
#include "import/recipe_source.h"
#include "guisla_tool/text_out.h"
#include "state/catalogue.h"

namespace {

// Reads the whole file in binary, so byte counts match the file size. A file that cannot be opened
// gives an empty string. For a missing .json, the non-throwing parse below then yields a discarded
// value, and every contains check on it is false.
std::string ReadAll(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Blanks collapsed and trimmed, so that spacing alone is no difference.
std::string Normal(const std::string &text) {
    // Turns every run of spaces, tabs, line breaks and UTF-8 no-break spaces (the two bytes C2 A0)
    // into one space and drops runs at either end. For example, "  a\t\tb " becomes "a b": leading
    // blanks find out empty, and the trailing blank is never followed by a character that would
    // emit it.
    std::string out;
    bool blank = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool nbsp = text.compare(i, 2, "\xC2\xA0") == 0;
        if (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || nbsp) {
            // Skips the second byte of the no-break space pair.
            i += nbsp ? 1 : 0;
            // blank stays false while nothing has been written yet, which is what drops leading
            // blanks.
            blank = !out.empty();
            continue;
        }
        if (blank) {
            out.push_back(' ');
        }
        blank = false;
        out.push_back(text[i]);
    }
    return out;
}

// Keeps only string items that still hold text after Normal. Anything that is not an array gives
// an empty list, which equals an empty found list.
std::vector<std::string> NormalLines(const nlohmann::json &value) {
    std::vector<std::string> lines;
    if (value.is_array()) {
        for (const auto &item : value) {
            if (item.is_string() && !Normal(item.get<std::string>()).empty()) {
                lines.push_back(Normal(item.get<std::string>()));
            }
        }
    }
    return lines;
}

// Unlike the JSON overload, this keeps lines that normalise to empty, so a blank found line counts
// against equality.
std::vector<std::string> NormalLines(const std::vector<std::string> &value) {
    std::vector<std::string> lines;
    for (const std::string &line : value) {
        lines.push_back(Normal(line));
    }
    return lines;
}

// Where two lists of lines part: the line number and both lines.
void PrintFirstDifference(const std::vector<std::string> &expected, const std::vector<std::string> &found) {
    size_t i = 0;
    while (i < expected.size() && i < found.size() && expected[i] == found[i]) {
        ++i;
    }
    std::cout << "    " << expected.size() << " / " << found.size() << " lines; line " << i + 1 << ": «"
              << (i < expected.size() ? expected[i] : "") << "» / «" << (i < found.size() ? found[i] : "") << "»\n";
}

// The first recipe of a page that passes this test is the one categorised and compared; pages with
// none count as having no complete recipe.
bool Complete(const FoundRecipe &recipe) {
    return !recipe.name.empty() && !recipe.ingredients.empty() && !recipe.steps.empty();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::cerr << "import_corpus FOLDER [--lista]\n";
        return 2;
    }
    // The flag is recognised only as the second argument.
    const bool list = argc > 2 && std::string(argv[2]) == "--lista";
    // Filled once, before any timing, so its cost is in neither figure; the listing later reads
    // display names from CategoryCatalogue.
    FillCategoryCatalogue();
    std::vector<std::filesystem::path> pages;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(argv[1])) {
        if (entry.path().extension() == ".html") {
            pages.push_back(entry.path());
        }
    }
    // Sorting fixes the order, so index i names the same page in pages, reads and choices, and the
    // listing comes out in path order.
    std::sort(pages.begin(), pages.end());

    // The reference: one plain read of every page, after a first read that puts them in the cache.
    std::vector<std::string> bytes;
    // An untimed warming read, so the timed loop below reads every page from the page cache.
    for (const auto &page : pages) {
        bytes.push_back(ReadAll(page));
    }
    const auto readStart = std::chrono::steady_clock::now();
    size_t total = 0;
    // total feeds the size shown in KB in the summary.
    for (const auto &page : pages) {
        total += ReadAll(page).size();
    }
    const double readSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - readStart).count();

    int withRecipe = 0, complete = 0, categorised = 0, names = 0, ingredients = 0, steps = 0;
    std::map<std::string, int> decidedBy;
    // The timed span covers reading each page again, ReadRecipeSource and ChooseCategory. The
    // comparison with the extracted fields runs afterwards and is not timed.
    const auto start = std::chrono::steady_clock::now();
    std::vector<SourceRead> reads;
    for (size_t i = 0; i < pages.size(); ++i) {
        reads.push_back(ReadRecipeSource(ReadAll(pages[i]), true));
    }
    std::vector<CategoryChoice> choices;
    for (const SourceRead &read : reads) {
        const auto found = std::find_if(read.recipes.begin(), read.recipes.end(), Complete);
        // A page without a complete recipe gets a default CategoryChoice only to keep the indices
        // aligned; the report loop skips such pages before looking at it.
        choices.push_back(found == read.recipes.end() ? CategoryChoice{} : ChooseCategory(*found));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    for (size_t i = 0; i < pages.size(); ++i) {
        const SourceRead &read = reads[i];
        // withRecipe counts pages with any recipe at all, while complete counts only those whose
        // recipe passes Complete.
        withRecipe += read.recipes.empty() ? 0 : 1;
        const auto found = std::find_if(read.recipes.begin(), read.recipes.end(), Complete);
        std::filesystem::path fields = pages[i];
        fields.replace_extension(".json");
        // The third argument turns off exceptions. A broken or absent .json then counts as
        // differing in all three fields instead of stopping the run.
        const nlohmann::json expected = nlohmann::json::parse(ReadAll(fields), nullptr, false);
        // Shown relative to FOLDER, e.g. SITE/NAME.html.
        const std::string shown = std::filesystem::relative(pages[i], argv[1]).string();
        if (found == read.recipes.end()) {
            if (list) {
                std::cout << shown << "\t-\n";
            }
            continue;
        }
        ++complete;
        const CategoryChoice &choice = choices[i];
        // choice.number 0 means no category was found; decidedBy counts the found ones by
        // choice.where.
        if (choice.number != 0) {
            ++categorised;
            ++decidedBy[choice.where];
        }
        // The title must be a string, and both sides pass through Normal, so spacing alone never
        // makes a difference.
        const bool sameName = expected.contains("title") && expected["title"].is_string() &&
                              Normal(expected["title"].get<std::string>()) == Normal(found->name);
        const bool sameIngredients =
            expected.contains("ingredients") && NormalLines(expected["ingredients"]) == NormalLines(found->ingredients);
        const bool sameSteps = expected.contains("instructions_list") &&
                               NormalLines(expected["instructions_list"]) == NormalLines(found->steps);
        names += sameName ? 1 : 0;
        ingredients += sameIngredients ? 1 : 0;
        steps += sameSteps ? 1 : 0;
        if (list) {
            // Prints one tab-separated line per page: the path; the chosen category (the catalogue
            // name for choice.number, converted from CP1252 to UTF-8, then the deciding word and
            // where); the found name; and a bracketed mark for each field that differs.
            std::cout << shown << "\t"
                      << (choice.number == 0
                              ? std::string("(sin categoría)")
                              : Cp1252ToUtf8(CategoryCatalogue.displayName[static_cast<size_t>(choice.number)]) +
                                    " <- " + choice.word + " (" + choice.where + ")")
                      << "\t" << found->name << (sameName ? "" : "\t[nombre distinto]")
                      << (sameIngredients ? "" : "\t[ingredientes distintos]")
                      << (sameSteps ? "" : "\t[pasos distintos]") << "\n";
            // Only when the key exists, since without it there is nothing to show the difference
            // against.
            if (!sameIngredients && expected.contains("ingredients")) {
                PrintFirstDifference(NormalLines(expected["ingredients"]), NormalLines(found->ingredients));
            }
            if (!sameSteps && expected.contains("instructions_list")) {
                PrintFirstDifference(NormalLines(expected["instructions_list"]), NormalLines(found->steps));
            }
        }
    }
    // Percentage with one decimal, or 0.0% when whole is 0; for example, 37 of 40 prints "92.5%".
    const auto percent = [](int part, int whole) {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f%%", whole == 0 ? 0.0 : 100.0 * part / whole);
        return std::string(text);
    };
    // total / 1024 is integer division, so the size is truncated to whole KB.
    std::cout << pages.size() << " pages (" << total / 1024 << " KB), " << withRecipe << " with a JSON-LD recipe, "
              << complete << " with a complete one\n"
              << "category found: " << categorised << " of " << complete << " (" << percent(categorised, complete)
              << ")";
    // std::map iterates in key order, so the counts come out sorted by where.
    for (const auto &[where, count] : decidedBy) {
        std::cout << "; " << where << " " << count;
    }
    std::cout << "\nequal to the extracted fields: names " << names << " (" << percent(names, complete)
              << "), ingredients " << ingredients << " (" << percent(ingredients, complete) << "), steps " << steps
              << " (" << percent(steps, complete) << ")\n";
    // Both timings cover the same pages read from the page cache.
    std::printf("reading and choosing: %.3f s; one plain read of the same bytes (in the page cache): %.3f s\n", seconds,
                readSeconds);
    return 0;
}
