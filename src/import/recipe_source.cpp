// Recipes out of pages and JSON-LD: libxml2's HTML parser finds the ld+json blocks and strips
// markup from texts, nlohmann-json parses the JSON; this file only walks what they give.
#include "import/recipe_source.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <nlohmann/json.hpp>

#include "import/code_page.h"

namespace {

using Json = nlohmann::json;

// Nesting followed into JSON values; deeper parts are ignored (real documents nest a handful).
constexpr int kMaxDepth = 64;

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Trims blanks, and no-break spaces (C2 A0 in UTF-8), at both ends.
std::string Trim(const std::string &text) {
    size_t first = 0;
    size_t last = text.size();
    while (true) {
        if (first < last && IsBlank(text[first])) {
            ++first;
        } else if (last - first >= 2 && text.compare(first, 2, "\xC2\xA0") == 0) {
            first += 2;
        } else {
            break;
        }
    }
    while (true) {
        if (last > first && IsBlank(text[last - 1])) {
            --last;
        } else if (last - first >= 2 && text.compare(last - 2, 2, "\xC2\xA0") == 0) {
            last -= 2;
        } else {
            break;
        }
    }
    return text.substr(first, last - first);
}

// Runs of blanks (spaces, tabs, no-break spaces) inside a line as one space, and none before a comma.
std::string CollapseBlanks(const std::string &line) {
    std::string out;
    bool blank = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const bool nbsp = line.compare(i, 2, "\xC2\xA0") == 0;
        if (IsBlank(line[i]) || nbsp) {
            i += nbsp ? 1 : 0;
            blank = true;
            continue;
        }
        if (blank && !out.empty() && line[i] != ',') {
            out.push_back(' '); // "carrot , peeled" as "carrot, peeled"
        }
        blank = false;
        out.push_back(line[i]);
    }
    return out;
}

// Whether a line says anything: a letter or a digit in it (ASCII ones, any letter of another
// script, the fractions and superscripts of Latin-1), not only punctuation and bullets ("," "* ").
bool HasLetterOrDigit(const std::string &line) {
    for (size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if (std::isalnum(byte) != 0) {
            return true;
        }
        if (byte >= 0xC3 && byte != 0xE2 && (byte & 0xC0) == 0xC0) {
            return true; // a letter of Latin-1, other alphabets, or a script of its own
        }
        if (byte == 0xC2 && i + 1 < line.size()) {
            const auto next = static_cast<unsigned char>(line[i + 1]);
            if (next == 0xB2 || next == 0xB3 || next == 0xB9 || (next >= 0xBC && next <= 0xBE) || next == 0xAA ||
                next == 0xBA) {
                return true;
            }
        }
    }
    return false;
}

// A note that a page wraps in parentheses twice, as recipe plugins write a note that already has its
// own ("1 tsp salt ((optional))", "pork shoulder ((butt) or pork belly (Note 1))"), in one pair: an
// opening parenthesis right after another, whose match comes right after a closing one, goes with
// its match.
std::string WithoutDoubledParentheses(const std::string &line) {
    if (line.find("((") == std::string::npos) {
        return line;
    }
    std::vector<size_t> open;
    std::vector<bool> drop(line.size(), false);
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '(') {
            open.push_back(i);
        } else if (line[i] == ')' && !open.empty()) {
            const size_t start = open.back();
            open.pop_back();
            if (start + 1 < i && line[start + 1] == '(' && line[i - 1] == ')') {
                drop[start] = drop[i] = true;
            }
        }
    }
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (!drop[i]) {
            out.push_back(line[i]);
        }
    }
    return out;
}

void AppendLines(const std::string &text, std::vector<std::string> &lines) {
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find_first_of("\r\n", start);
        const std::string line = WithoutDoubledParentheses(
            CollapseBlanks(Trim(text.substr(start, end == std::string::npos ? std::string::npos : end - start))));
        if (!line.empty() && HasLetterOrDigit(line)) {
            lines.push_back(line);
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
}

bool IsBlockElement(const xmlNode *node) {
    static const char *const kBlocks[] = {"br",    "p",       "div",     "li",         "ul",  "ol", "dl", "dt",
                                          "dd",    "h1",      "h2",      "h3",         "h4",  "h5", "h6", "tr",
                                          "table", "section", "article", "blockquote", "pre", "hr"};
    if (node->type != XML_ELEMENT_NODE || node->name == nullptr) {
        return false;
    }
    const char *name = reinterpret_cast<const char *>(node->name);
    return std::any_of(std::begin(kBlocks), std::end(kBlocks),
                       [name](const char *block) { return std::strcmp(name, block) == 0; });
}

bool IsElement(const xmlNode *node, const char *name) {
    return node->type == XML_ELEMENT_NODE && node->name != nullptr &&
           std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

// Visits the nodes of a parsed page in document order without recursion: `visit` gets each node
// before its children and returns whether to enter them; `after` runs once they are done.
template <typename Visit, typename After> void WalkNodes(const xmlDoc *document, Visit visit, After after) {
    const xmlNode *top = reinterpret_cast<const xmlNode *>(document);
    const xmlNode *node = document->children;
    while (node != nullptr) {
        const bool enter = visit(node);
        if (enter && node->children != nullptr) {
            node = node->children;
            continue;
        }
        if (enter) {
            after(node);
        }
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            if (node == nullptr || node == top) {
                node = nullptr;
                break;
            }
            after(node);
        }
        if (node != nullptr) {
            node = node->next;
        }
    }
}

void Silent(void *, const char *, ...) {}
void SilentStructured(void *, xmlErrorPtr) {}

// A parsed page (nullptr when there was nothing to parse), freed with its holder. The parser
// recovers from any markup, reads nothing from the network and prints nothing.
struct ParsedHtml {
    xmlDoc *document = nullptr;
    ParsedHtml(const std::string &text, const std::string &encoding) {
        static const bool quiet = [] {
            xmlInitParser();
            xmlSetGenericErrorFunc(nullptr, Silent);
            xmlSetStructuredErrorFunc(nullptr, SilentStructured);
            return true;
        }();
        (void)quiet;
        if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) {
            return;
        }
        document = htmlReadMemory(
            text.data(), static_cast<int>(text.size()), nullptr, encoding.empty() ? "UTF-8" : encoding.c_str(),
            HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
    }
    ~ParsedHtml() {
        if (document != nullptr) {
            xmlFreeDoc(document);
        }
    }
    ParsedHtml(const ParsedHtml &) = delete;
    ParsedHtml &operator=(const ParsedHtml &) = delete;
};

bool IsTextNode(const xmlNode *node) {
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE;
}

// ---- JSON-LD ----

bool IsRecipeType(const Json &type) {
    const auto named = [](const Json &value) {
        if (!value.is_string()) {
            return false;
        }
        const std::string &text = value.get_ref<const std::string &>();
        const size_t cut = text.find_last_of("/:#");
        std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
        for (char &c : name) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return name == "recipe"; // "recipe" as some sites write it
    };
    if (type.is_array()) {
        return std::any_of(type.begin(), type.end(), named);
    }
    return named(type);
}

// A member by its name, in any letter case ("RecipeInstructions" as well); the exact name first.
const Json *Member(const Json &object, const char *name) {
    if (!object.is_object()) {
        return nullptr;
    }
    if (const auto it = object.find(name); it != object.end()) {
        return &*it;
    }
    const size_t length = std::strlen(name);
    for (const auto &member : object.items()) {
        const std::string &key = member.key();
        if (key.size() == length && std::equal(key.begin(), key.end(), name, [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            })) {
            return &member.value();
        }
    }
    return nullptr;
}

// The texts of a value: a text, a number, a list of them, or an object's "@value", "text" or "name".
void TextsOf(const Json &value, std::vector<std::string> &texts, int depth = 0) {
    if (depth > kMaxDepth) {
        return;
    }
    if (value.is_string()) {
        texts.push_back(value.get<std::string>());
    } else if (value.is_number()) {
        texts.push_back(value.dump());
    } else if (value.is_array()) {
        for (const Json &item : value) {
            TextsOf(item, texts, depth + 1);
        }
    } else if (value.is_object()) {
        for (const char *name : {"@value", "text", "name"}) {
            if (const Json *member = Member(value, name)) {
                TextsOf(*member, texts, depth + 1);
                return;
            }
        }
    }
}

// Category-like values: texts, each split at commas, trimmed, markup-free.
std::vector<std::string> ListOf(const Json *value) {
    std::vector<std::string> items;
    if (value == nullptr) {
        return items;
    }
    std::vector<std::string> texts;
    TextsOf(*value, texts);
    for (const std::string &text : texts) {
        size_t start = 0;
        while (start <= text.size()) {
            const size_t comma = text.find(',', start);
            std::vector<std::string> lines =
                TextLinesOfHtml(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            items.insert(items.end(), lines.begin(), lines.end());
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    return items;
}

// Lines of texts: each text's lines in order.
std::vector<std::string> LinesOf(const Json *value) {
    std::vector<std::string> lines;
    if (value != nullptr) {
        std::vector<std::string> texts;
        TextsOf(*value, texts);
        for (const std::string &text : texts) {
            std::vector<std::string> more = TextLinesOfHtml(text);
            lines.insert(lines.end(), more.begin(), more.end());
        }
    }
    return lines;
}

std::string OneLineOf(const Json *value) {
    std::string line;
    for (const std::string &part : LinesOf(value)) {
        line += (line.empty() ? "" : " ") + part;
    }
    return line;
}

// The words of a line in lower case (ASCII and Latin-1 letters), split at anything that is not a
// letter or digit; the punctuation block U+2000-U+2BFF ("…", dashes, quotes) splits too.
std::vector<std::string> LowerWords(const std::string &line) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < line.size(); ++i) {
        auto byte = static_cast<unsigned char>(line[i]);
        if (byte == 0xE2) {
            i += 2;
        } else if (std::isalnum(byte) != 0 || byte >= 0x80) {
            if (i > 0 && static_cast<unsigned char>(line[i - 1]) == 0xC3 && byte >= 0x80 && byte <= 0x9E &&
                byte != 0x97) {
                byte = static_cast<unsigned char>(byte + 0x20); // À..Þ as à..þ
            }
            words.back().push_back(static_cast<char>(std::tolower(byte)));
            continue;
        }
        if (!words.back().empty()) {
            words.emplace_back();
        }
    }
    if (words.back().empty()) {
        words.pop_back();
    }
    return words;
}

// Whether a step's title says something the step's text does not: not only a number or "Step 3",
// "Paso 2", "Étape 1", "instruction 0" (in the languages pages come in), and not the text itself
// or its beginning cut short ("Preheat the oven to..." before "Preheat the oven to 180 °C.").
bool MeaningfulStepTitle(const std::string &title, const std::vector<std::string> &textLines) {
    static const char *const kNumbering[] = {"step",
                                             "steps",
                                             "paso",
                                             "pasos",
                                             "passo",
                                             "passos",
                                             "etape",
                                             "\xC3\xA9tape",
                                             "etapa",
                                             "fase",
                                             "stap",
                                             "schritt",
                                             "krok",
                                             "instruction",
                                             "instructions",
                                             "instrucci\xC3\xB3n",
                                             "instruccion",
                                             "direction",
                                             "directions",
                                             "method",
                                             "m\xC3\xA9thode",
                                             "methode",
                                             "punto",
                                             "stage",
                                             "no",
                                             "n\xC2\xBA"};
    const std::vector<std::string> words = LowerWords(title);
    bool numbering = std::all_of(words.begin(), words.end(), [](const std::string &word) {
        return std::all_of(word.begin(), word.end(),
                           [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) ||
               std::any_of(std::begin(kNumbering), std::end(kNumbering), [&word](const char *n) { return word == n; });
    });
    // "gazpacho_r step 1": a number after a numbering word anywhere.
    for (size_t i = 0; i + 1 < words.size() && !numbering; ++i) {
        numbering = std::isdigit(static_cast<unsigned char>(words[i + 1][0])) != 0 &&
                    std::any_of(std::begin(kNumbering), std::end(kNumbering),
                                [&words, i](const char *n) { return words[i] == n; });
    }
    if (numbering) {
        return false;
    }
    if (textLines.empty()) {
        return true;
    }
    const std::vector<std::string> text = LowerWords(textLines.front());
    return words.size() > text.size() || !std::equal(words.begin(), words.end(), text.begin());
}

// recipeInstructions: a text, a list, HowToStep (its title as a line of its own when it says
// something, then its text), HowToSection or ItemList (its name as a line, then its
// itemListElement).
void Steps(const Json &value, std::vector<std::string> &steps, int depth) {
    if (depth > kMaxDepth) {
        return;
    }
    if (value.is_string()) {
        std::vector<std::string> lines = TextLinesOfHtml(value.get<std::string>());
        steps.insert(steps.end(), lines.begin(), lines.end());
    } else if (value.is_array()) {
        for (const Json &item : value) {
            Steps(item, steps, depth + 1);
        }
    } else if (value.is_object()) {
        const Json *items = Member(value, "itemListElement");
        const Json *text = Member(value, "text");
        if (text != nullptr && items == nullptr) {
            std::vector<std::string> lines;
            Steps(*text, lines, depth + 1);
            if (const Json *name = Member(value, "name"); name != nullptr && name->is_string()) {
                const std::string title = OneLineOf(name);
                if (!title.empty() && MeaningfulStepTitle(title, lines)) {
                    steps.push_back(title);
                }
            }
            steps.insert(steps.end(), lines.begin(), lines.end());
            return;
        }
        if (const Json *name = Member(value, "name"); name != nullptr && name->is_string()) {
            const std::string line = OneLineOf(name);
            if (!line.empty()) {
                steps.push_back(line);
            }
        } else if (text != nullptr) {
            Steps(*text, steps, depth + 1);
        }
        if (items != nullptr) {
            Steps(*items, steps, depth + 1);
        }
    }
}

// image: a text, a list, an ImageObject ("url" or "contentUrl").
void Images(const Json &value, std::vector<std::string> &images, int depth) {
    if (depth > kMaxDepth) {
        return;
    }
    if (value.is_string()) {
        const std::string reference = Trim(value.get<std::string>());
        if (!reference.empty()) {
            images.push_back(reference);
        }
    } else if (value.is_array()) {
        for (const Json &item : value) {
            Images(item, images, depth + 1);
        }
    } else if (value.is_object()) {
        for (const char *name : {"contentUrl", "url"}) {
            if (const Json *member = Member(value, name)) {
                Images(*member, images, depth + 1);
                return;
            }
        }
    }
}

FoundRecipe RecipeOf(const Json &object) {
    FoundRecipe recipe;
    recipe.name = OneLineOf(Member(object, "name"));
    const Json *ingredients = Member(object, "recipeIngredient");
    recipe.ingredients = LinesOf(ingredients != nullptr ? ingredients : Member(object, "ingredients"));
    if (const Json *instructions = Member(object, "recipeInstructions")) {
        Steps(*instructions, recipe.steps, 0);
    }
    if (const Json *image = Member(object, "image")) {
        Images(*image, recipe.images, 0);
    }
    recipe.categories = ListOf(Member(object, "recipeCategory"));
    recipe.cuisines = ListOf(Member(object, "recipeCuisine"));
    recipe.keywords = ListOf(Member(object, "keywords"));
    return recipe;
}

// Every Recipe in a JSON-LD value: the value itself, the items of a list, and what objects hold
// ("@graph", "mainEntity" and any other member). A Recipe's own members are not searched further.
void CollectRecipes(const Json &value, std::vector<FoundRecipe> &recipes, int depth) {
    if (depth > kMaxDepth) {
        return;
    }
    if (value.is_array()) {
        for (const Json &item : value) {
            CollectRecipes(item, recipes, depth + 1);
        }
    } else if (value.is_object()) {
        if (const Json *type = Member(value, "@type"); type != nullptr && IsRecipeType(*type)) {
            recipes.push_back(RecipeOf(value));
            return;
        }
        for (const auto &member : value.items()) {
            CollectRecipes(member.value(), recipes, depth + 1);
        }
    }
}

// JSON-LD as real pages write it, made JSON for the parser: a byte order mark; the HTML comment and
// CDATA markers and // or /* */ comments that pages wrap their blocks in; a comma before a closing
// bracket; control characters written raw inside strings (escaped); and a ";" after the value.
// Texts inside strings are never changed otherwise.
std::string LenientJson(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    size_t i = text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    bool inString = false;
    auto startsAt = [&text](size_t at, const char *marker) {
        return text.compare(at, std::strlen(marker), marker) == 0;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (inString) {
            if (c == '\\' && i + 1 < text.size()) {
                out.append(text, i, 2);
                i += 2;
                continue;
            }
            if (c == '"') {
                inString = false;
            } else if (static_cast<unsigned char>(c) < 0x20) {
                static const char *const hex = "0123456789abcdef";
                out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : c == '\t' ? "\\t" : "";
                if (c != '\n' && c != '\r' && c != '\t') {
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                }
                ++i;
                continue;
            }
            out += c;
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (startsAt(i, "//")) {
            i = text.find('\n', i);
            continue;
        } else if (startsAt(i, "/*")) {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            continue;
        } else if (startsAt(i, "<!--") || startsAt(i, "<![CDATA[")) {
            i += startsAt(i, "<!--") ? 4 : 9;
            continue;
        } else if (startsAt(i, "-->") || startsAt(i, "]]>")) {
            i += 3;
            continue;
        } else if (c == ',') {
            const size_t next = text.find_first_not_of(" \t\r\n", i + 1);
            if (next != std::string::npos && (text[next] == '}' || text[next] == ']')) {
                ++i;
                continue;
            }
        }
        out += c;
        ++i;
    }
    while (!out.empty() && (out.back() == ';' || IsBlank(out.back()))) {
        out.pop_back();
    }
    return out;
}

enum class JsonParse { Ok, Invalid, TooLarge };

// Counts a JSON text's values without building them, and stops past `limit`: the tree built
// afterwards takes about a hundred bytes a value, whatever the text's size.
struct ValueCounter : nlohmann::json_sax<Json> {
    size_t values = 0;
    size_t limit = 0;
    bool Count() { return ++values <= limit; }
    bool null() override { return Count(); }
    bool boolean(bool) override { return Count(); }
    bool number_integer(number_integer_t) override { return Count(); }
    bool number_unsigned(number_unsigned_t) override { return Count(); }
    bool number_float(number_float_t, const string_t &) override { return Count(); }
    bool string(string_t &) override { return Count(); }
    bool binary(binary_t &) override { return Count(); }
    bool start_object(std::size_t) override { return Count(); }
    bool key(string_t &) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return Count(); }
    bool end_array() override { return true; }
    size_t errorAt = 0; // the byte where the text stops being JSON
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &) override {
        errorAt = position;
        return false;
    }
};

// Parses JSON whose tree stays within a small multiple of the text's size: at most one value for
// every 12 bytes of text (at least 100,000), and a text of at most kMaxJsonBytes. The text is first
// made lenient (LenientJson). On Invalid, `where` tells the line and column where it fails.
JsonParse ParseJson(const std::string &original, Json &value, std::string *where = nullptr) {
    if (original.size() > kMaxJsonBytes) {
        return JsonParse::TooLarge;
    }
    const std::string text = LenientJson(original);
    ValueCounter counter;
    counter.limit = std::max<size_t>(100000, text.size() / 12);
    if (!Json::sax_parse(text, &counter)) {
        if (counter.values > counter.limit) {
            return JsonParse::TooLarge;
        }
        if (where != nullptr) {
            const size_t at = std::min(counter.errorAt > 0 ? counter.errorAt - 1 : 0, text.size());
            const size_t lineStart = text.rfind('\n', at == 0 ? 0 : at - 1);
            const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
            const size_t column = at - (lineStart == std::string::npos || at == 0 ? 0 : lineStart + 1) + 1;
            *where = "l\xC3\xADnea " + std::to_string(line) + ", columna " + std::to_string(column);
        }
        return JsonParse::Invalid;
    }
    value = Json::parse(text, nullptr, false);
    return value.is_discarded() ? JsonParse::Invalid : JsonParse::Ok;
}

std::string Lower(std::string text) {
    for (char &c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// ---- Character sets ----

// The character set a page declares: its byte order mark, else the first <meta charset="..."> or
// <meta http-equiv="Content-Type" content="...; charset=..."> of its first 4 KB; lower case, "" when
// none. (Browsers look this far too.)
std::string DeclaredCharset(const std::string &bytes) {
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) {
        return "utf-8";
    }
    if (bytes.rfind("\xFF\xFE", 0) == 0) {
        return "utf-16le";
    }
    if (bytes.rfind("\xFE\xFF", 0) == 0) {
        return "utf-16be";
    }
    const std::string head = Lower(bytes.substr(0, 4096));
    for (size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
        const size_t end = head.find('>', meta);
        const std::string tag = head.substr(meta, end == std::string::npos ? std::string::npos : end - meta);
        const size_t at = tag.find("charset");
        if (at == std::string::npos) {
            continue;
        }
        size_t start = tag.find_first_not_of(" \t\r\n=\"'", at + 7);
        if (start == std::string::npos || tag.find('=', at + 7) == std::string::npos) {
            continue;
        }
        const size_t stop = tag.find_first_of(" \t\r\n\"';/>", start);
        return tag.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    }
    return "";
}

// UTF-16 text (after its byte order mark) as UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const std::string &bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<uint32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// A page's bytes as UTF-8, by the character set it declares. windows-1252, iso-8859-1, latin1 and
// us-ascii are all read as windows-1252, as browsers read them; a set other than those and UTF-8
// and UTF-16 is left to libxml2 (`libxmlEncoding` names it). Empty `libxmlEncoding`: UTF-8.
std::string PageAsUtf8(const std::string &bytes, std::string &libxmlEncoding) {
    const std::string charset = DeclaredCharset(bytes);
    libxmlEncoding.clear();
    if (charset == "utf-16le" || charset == "utf-16be") {
        return Utf16ToUtf8(bytes, charset == "utf-16be");
    }
    if (charset == "windows-1252" || charset == "cp1252" || charset == "iso-8859-1" || charset == "iso8859-1" ||
        charset == "latin1" || charset == "latin-1" || charset == "l1" || charset == "us-ascii" || charset == "ascii" ||
        charset == "x-cp1252") {
        return Cp1252ToUtf8(bytes);
    }
    if (!charset.empty() && charset != "utf-8" && charset != "utf8") {
        libxmlEncoding = charset;
    }
    return bytes;
}

bool IsJsonLdScript(const xmlNode *node) {
    if (!IsElement(node, "script")) {
        return false;
    }
    xmlChar *type = xmlGetProp(node, reinterpret_cast<const xmlChar *>("type"));
    if (type == nullptr) {
        return false;
    }
    const std::string value = Lower(Trim(reinterpret_cast<const char *>(type)));
    xmlFree(type);
    return value.rfind("application/ld+json", 0) == 0;
}

std::string ScriptText(const xmlNode *script) {
    std::string text;
    for (const xmlNode *child = script->children; child != nullptr; child = child->next) {
        if (IsTextNode(child) && child->content != nullptr) {
            text += reinterpret_cast<const char *>(child->content);
        }
    }
    return text;
}

// One page, one recipe each: a recipe equal to an earlier one (name, ingredients, steps, pictures) is
// dropped, and so is a stub (neither ingredients nor steps) when the source has a complete one.
void KeepOneOfEach(SourceRead &read) {
    const bool anyComplete = std::any_of(read.recipes.begin(), read.recipes.end(), [](const FoundRecipe &r) {
        return !r.ingredients.empty() && !r.steps.empty();
    });
    std::vector<FoundRecipe> kept;
    for (FoundRecipe &recipe : read.recipes) {
        if (anyComplete && recipe.ingredients.empty() && recipe.steps.empty()) {
            ++read.stubsIgnored;
            continue;
        }
        const bool seen = std::any_of(kept.begin(), kept.end(), [&recipe](const FoundRecipe &k) {
            return k.name == recipe.name && k.ingredients == recipe.ingredients && k.steps == recipe.steps &&
                   k.images == recipe.images;
        });
        if (seen) {
            ++read.duplicatesIgnored;
            continue;
        }
        kept.push_back(std::move(recipe));
    }
    read.recipes = std::move(kept);
}

} // namespace

// Whether text still holds an entity (&amp; &#39; &#x27;), as a page that encoded its text twice
// leaves after one decoding.
bool HoldsEntity(const std::string &text) {
    for (size_t at = text.find('&'); at != std::string::npos; at = text.find('&', at + 1)) {
        size_t i = at + 1;
        if (i < text.size() && text[i] == '#') {
            ++i;
            if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
                ++i;
            }
        }
        const size_t name = i;
        while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])) != 0 && i - name < 32) {
            ++i;
        }
        if (i > name && i < text.size() && text[i] == ';') {
            return true;
        }
    }
    return false;
}

// The text of one HTML fragment: tags dropped, entities decoded, block elements ending lines.
std::string TextOfHtml(const std::string &fragment) {
    std::string text;
    const ParsedHtml html(fragment, "");
    if (html.document == nullptr) {
        return text;
    }
    WalkNodes(
        html.document,
        [&text](const xmlNode *node) {
            if (IsTextNode(node)) {
                if (node->content != nullptr) {
                    text += reinterpret_cast<const char *>(node->content);
                }
                return false;
            }
            if (node->type != XML_ELEMENT_NODE || IsElement(node, "script") || IsElement(node, "style")) {
                return false;
            }
            if (IsBlockElement(node)) {
                text += '\n';
            }
            return true;
        },
        [&text](const xmlNode *node) {
            if (IsBlockElement(node)) {
                text += '\n';
            }
        });
    return text;
}

// Whether decoded text holds markup that a page escaped inside its JSON-LD ("&lt;p&gt;Cut the
// chicken..."): a tag of the few elements recipe texts are written with. Other "<" are text
// ("temperature < 100").
bool HoldsEscapedMarkup(const std::string &text) {
    static const char *const kTags[] = {"<p>",   "</p>", "<br>",  "<br/>",   "<br />", "<li>",     "</li>",     "<ul>",
                                        "</ul>", "<ol>", "</ol>", "<b>",     "</b>",   "<strong>", "</strong>", "<em>",
                                        "</em>", "<i>",  "</i>",  "</span>", "</div>", "</a>"};
    const std::string lower = Lower(text);
    return std::any_of(std::begin(kTags), std::end(kTags),
                       [&lower](const char *tag) { return lower.find(tag) != std::string::npos; });
}

std::vector<std::string> TextLinesOfHtml(const std::string &fragment) {
    std::vector<std::string> lines;
    if (fragment.find_first_of("<&") == std::string::npos) {
        AppendLines(fragment, lines);
        return lines;
    }
    std::string text = TextOfHtml(fragment);
    if (HoldsEscapedMarkup(text)) {
        text = TextOfHtml(text);
    }
    // Entities encoded twice (&amp;amp;) decoded until none is left; what the first decoding made
    // a "<" stays text.
    for (int pass = 0; pass < 3 && HoldsEntity(text); ++pass) {
        std::string escaped;
        for (const char c : text) {
            escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
        }
        text = TextOfHtml(escaped);
    }
    AppendLines(text, lines);
    return lines;
}

bool LooksLikeHtml(const std::string &fileName, const std::string &bytes) {
    const size_t dot = fileName.find_last_of('.');
    if (dot != std::string::npos) {
        const std::string extension = Lower(fileName.substr(dot + 1));
        if (extension == "html" || extension == "htm" || extension == "xhtml") {
            return true;
        }
    }
    size_t i = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (i < bytes.size() && IsBlank(bytes[i])) {
        ++i;
    }
    return i < bytes.size() && bytes[i] == '<';
}

SourceRead ReadRecipeSource(const std::string &bytes, bool asHtml) {
    SourceRead read;
    if (bytes.size() > kMaxSourceBytes) {
        read.problem = SourceProblem::TooLarge;
        return read;
    }
    if (!asHtml) {
        Json document;
        std::string where;
        const JsonParse parsed = ParseJson(bytes, document, &where);
        if (parsed != JsonParse::Ok) {
            read.problem = parsed == JsonParse::TooLarge ? SourceProblem::TooLarge : SourceProblem::NotJson;
            if (!where.empty()) {
                read.blockProblems.push_back(where);
            }
            return read;
        }
        CollectRecipes(document, read.recipes, 0);
        KeepOneOfEach(read);
        read.problem = read.recipes.empty() ? SourceProblem::NoRecipe : SourceProblem::None;
        return read;
    }
    int blocks = 0;
    int blockNumber = 0;
    std::string encoding;
    const std::string text = PageAsUtf8(bytes, encoding);
    read.charset = encoding;
    const ParsedHtml html(text, encoding);
    if (html.document == nullptr && !encoding.empty()) {
        read.problem = SourceProblem::UnknownCharset;
        return read;
    }
    if (html.document != nullptr) {
        WalkNodes(
            html.document,
            [&](const xmlNode *node) {
                if (!IsJsonLdScript(node)) {
                    return node->type == XML_ELEMENT_NODE;
                }
                Json document;
                std::string where;
                ++blockNumber;
                const JsonParse parsed = ParseJson(ScriptText(node), document, &where);
                if (parsed == JsonParse::Ok) {
                    ++blocks;
                    CollectRecipes(document, read.recipes, 0);
                } else {
                    ++read.unreadableBlocks;
                    read.tooLargeBlocks += parsed == JsonParse::TooLarge ? 1 : 0;
                    read.blockProblems.push_back("bloque " + std::to_string(blockNumber) + ": " +
                                                 (parsed == JsonParse::TooLarge ? "demasiado grande" : where));
                }
                return false;
            },
            [](const xmlNode *) {});
    }
    KeepOneOfEach(read);
    if (read.recipes.empty()) {
        read.problem = blocks > 0                  ? SourceProblem::NoRecipe
                       : read.unreadableBlocks > 0 ? SourceProblem::UnreadableJsonLd
                                                   : SourceProblem::NoJsonLd;
    }
    return read;
}
