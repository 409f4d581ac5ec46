// guisla-tool on generated stores: list, check and both exports, their exit statuses and
// messages, the HTML parsed for balanced tags and escaped text, the JSON-LD parsed and held
// against the Recipe fields, and the store left exactly as it was (no file created, no byte
// changed).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "guisla_tool/export.h"
#include "guisla_tool/text_out.h"
#include "guisla_tool/tool.h"
#include "store/schema_table.h"
#include "store_oracle.h"

namespace {

// Turns a field position counted from 1 into an index into SchemaTable, so position 1 reads
// element 0; the kField constants are passed here as such positions.
const FieldDescriptor &Field(int position) {
    return SchemaTable()[static_cast<size_t>(position) - 1];
}

// One recipe as its bytes lie in the store. The texts are CP1252 bytes, and the tests pass them
// through Cp1252ToUtf8 before comparing them with the tool's UTF-8 output. An empty string is how
// a test marks a missing picture or category.
struct StoredRecipe {
    int64_t key = 0;
    std::string dish, ingredients, elaboration, picture, category, extension;
};

// Writes the six fields of one recipe, each as its own run of value records under the same key, in
// a fixed order: dish, ingredients, elaboration, picture, category, extension. Recipes must be
// appended in rising key order when a test wants a store that check finds clean.
void AppendRecipe(std::vector<uint8_t> &bytes, const StoredRecipe &r) {
    AppendValueRecords(bytes, Field(kFieldDishName), r.key, r.dish);
    AppendValueRecords(bytes, Field(kFieldIngredients), r.key, r.ingredients);
    AppendValueRecords(bytes, Field(kFieldElaboration), r.key, r.elaboration);
    AppendValueRecords(bytes, Field(kFieldPicture), r.key, r.picture);
    AppendValueRecords(bytes, Field(kFieldCategory), r.key, r.category);
    AppendValueRecords(bytes, Field(kFieldExtension), r.key, r.extension);
}

// Accents, markup in the texts, a picture holding zero bytes, one without picture, one without
// category, one with a category the catalogue does not know, an extension that tries to climb.
std::vector<StoredRecipe> SampleRecipes() {
    // The length 20 is passed explicitly because the literal holds zero bytes, and the plain char
    // pointer constructor would stop at the first of them: 8 bytes of signature, 4 of length,
    // "IHDR", then 4 more.
    const std::string picture("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x01", 20);
    // Keys 1 to 5 rise in the order list and check expect. In recipe 3 the literal is split before
    // "a" because a hex escape would otherwise swallow it. Its picture is a single zero byte,
    // which still counts as a picture.
    return {
        {1, "Tortilla de patatas", "4 huevos\r\n500 g de patatas\r\nsal", "Fre\xEDr las patatas.\r\nBatir.", picture,
         "Huevos", "PNG"},
        {2, "Gazpacho <andaluz> & \"fr\xEDo\"", "tomate & pepino\r\n  aceite  ", "Triturar\r\n\r\nEnfriar", "",
         "Platos fr\xEDos", ""},
        {3,
         "Pur\xE9 \x80 sin categor\xED"
         "a",
         "patatas", "cocer", std::string("\0", 1), "", "../../x.jpg"},
        {4, "Crema catalana", "leche", "hornear", "GIF89a", "postres", "gif"},
        {5, "Paella", "arroz", "sofre\xEDr", "", "Arroz", ""},
    };
}

// Concatenates the sample recipes' records in key order, giving a store the list, export and check
// tests all read.
std::vector<uint8_t> SampleStore() {
    std::vector<uint8_t> bytes;
    for (const StoredRecipe &recipe : SampleRecipes()) {
        AppendRecipe(bytes, recipe);
    }
    return bytes;
}

// Returns the file's bytes unchanged, with no decoding, so UTF-8 output can be compared byte for
// byte.
std::string ReadText(const std::filesystem::path &path) {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The status stays -1 until RunTool has returned.
struct RunResult {
    int status = -1;
    std::string out, err;
};

// Each test gets a fresh temporary folder holding the store folder "guisla". The schema goes to
// guisla.z04 and the data to guisla.zbd. Outputs are written beside the store, so Snapshot of the
// store sees only those two files.
class GuislaTool : public testing::Test {
protected:
    // The store folder is created empty. The missing-schema test relies on this, because it
    // expects the folder to be still empty after every command.
    GuislaTool() : temp_("guisla_tool"), store_(temp_.Path() / "guisla") {
        std::filesystem::create_directories(store_);
    }

    void WriteSchema(const std::vector<uint8_t> &bytes) { WriteWholeFile(store_ / "guisla.z04", bytes); }
    void WriteSchema() { WriteSchema(SchemaFileBytes()); }
    void WriteData(const std::vector<uint8_t> &bytes) { WriteWholeFile(store_ / "guisla.zbd", bytes); }

    // Runs the tool in process, with string streams in place of stdout and stderr. The terminal
    // flag only sets stderrIsTerminal, which is what lets the progress bar appear.
    RunResult Run(const std::vector<std::string> &args, bool terminal = false) {
        std::ostringstream out, err;
        RunResult result;
        ToolOptions options;
        options.stderrIsTerminal = terminal;
        result.status = RunTool(args, out, err, options);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    // The store path as the UTF-8 argument the tool expects on its command line.
    std::string StoreArg() const { return PathToUtf8(store_); }
    // Output paths sit in the temporary folder next to the store, never inside it, so a changed
    // store can only mean the tool wrote there.
    std::filesystem::path Out(const std::string &name) const { return temp_.Path() / name; }

    TempFolder temp_;
    std::filesystem::path store_;
};

// ---- A small HTML well-formedness check: balanced tags, quoted attributes, escaped text. ----

// "" when `html` is well formed; else what is wrong. Void elements are meta, img, br, link.
std::string CheckHtml(const std::string &html) {
    // Void elements are never pushed on the stack of open tags, and they may be written with or
    // without a closing slash.
    static const std::set<std::string> kVoid = {"meta", "img", "br", "link"};
    // Text escapes are accepted only in these five spellings. Any other "&", such as another
    // numeric reference, is reported as a bare ampersand.
    static const std::vector<std::string> kEntities = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};
    std::vector<std::string> open;
    std::map<std::string, int> seen;
    // Returns the first problem found in a piece of text or attribute value, with up to 20
    // characters of context. It rejects raw angle brackets, ampersands that begin no known entity,
    // and bytes below 0x20 other than newline and tab, so a carriage return also fails.
    const auto checkText = [&](const std::string &text) -> std::string {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '>' || text[i] == '<') {
                return "raw '" + std::string(1, text[i]) + "' in text near: " + text.substr(i, 20);
            }
            if (text[i] == '&') {
                bool known = false;
                for (const std::string &entity : kEntities) {
                    // compare stops at the end of the text, so an entity cut short by the end of
                    // the string does not match.
                    known = known || text.compare(i, entity.size(), entity) == 0;
                }
                if (!known) {
                    return "bare '&' in text near: " + text.substr(i, 20);
                }
            }
            if (static_cast<unsigned char>(text[i]) < 0x20 && text[i] != '\n' && text[i] != '\t') {
                return "control character in text";
            }
        }
        return "";
    };
    size_t i = 0;
    // rfind from position 0 tests only whether the page starts with the doctype.
    if (html.rfind("<!DOCTYPE html>", 0) != 0) {
        return "no doctype";
    }
    // The first '>' is the doctype's own, because the doctype is known to start the page.
    i = html.find('>') + 1;
    while (i < html.size()) {
        const size_t lt = html.find('<', i);
        // The text between the previous tag and the next '<'. When no tag follows, it is the rest
        // of the page, which is still checked before the loop stops.
        const std::string text = html.substr(i, lt == std::string::npos ? std::string::npos : lt - i);
        if (std::string problem = checkText(text); !problem.empty()) {
            return problem;
        }
        if (lt == std::string::npos) {
            break;
        }
        const size_t gt = html.find('>', lt);
        if (gt == std::string::npos) {
            return "unterminated tag";
        }
        // Everything between '<' and the first '>' after it. For this reason a value holding a raw
        // '<' is caught in the attribute check rather than here.
        std::string tag = html.substr(lt + 1, gt - lt - 1);
        // A closing tag must match the innermost open tag. For "<p><b>x</p>", open.back() is "b",
        // so the page is rejected.
        if (!tag.empty() && tag[0] == '/') {
            const std::string name = tag.substr(1);
            if (open.empty() || open.back() != name) {
                return "closing </" + name + "> does not match <" + (open.empty() ? "" : open.back()) + ">";
            }
            open.pop_back();
            i = gt + 1;
            continue;
        }
        const bool selfClosing = !tag.empty() && tag.back() == '/';
        // The name ends at the first space or slash. Names may use only lowercase letters and
        // digits, so comments, uppercase tags and "!" forms are rejected.
        const size_t nameEnd = tag.find_first_of(" /");
        const std::string name = tag.substr(0, nameEnd);
        if (name.empty() || name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos) {
            return "bad tag name <" + name + ">";
        }
        // Attributes: name="value" pairs, values escaped like text.
        std::string rest = nameEnd == std::string::npos ? "" : tag.substr(nameEnd);
        // The trailing slash is removed so it is not read as an attribute.
        if (selfClosing) {
            rest.pop_back();
        }
        size_t a = 0;
        while (true) {
            a = rest.find_first_not_of(' ', a);
            if (a == std::string::npos) {
                break;
            }
            // Every attribute must be name="value". For example, src=x fails here as unquoted. The
            // value ends at the next double quote, so a value may carry one only as &quot;.
            const size_t eq = rest.find('=', a);
            if (eq == std::string::npos || eq + 1 >= rest.size() || rest[eq + 1] != '"') {
                return "unquoted attribute in <" + name + ">";
            }
            const size_t close = rest.find('"', eq + 2);
            if (close == std::string::npos) {
                return "unterminated attribute in <" + name + ">";
            }
            if (std::string problem = checkText(rest.substr(eq + 2, close - eq - 2)); !problem.empty()) {
                return "attribute of <" + name + ">: " + problem;
            }
            a = close + 1;
        }
        // Each tag name is counted, so the end can require exactly one html, head, body and title.
        ++seen[name];
        i = gt + 1;
        if (kVoid.count(name) != 0) {
            continue;
        }
        // Only void elements may close themselves; "<p/>" is an error.
        if (selfClosing) {
            return "self-closed <" + name + ">";
        }
        // The content of a style element is CSS and may hold '>' or '&', so it is skipped without
        // checking. Adding 8, the length of "</style>", also consumes the end tag, which is why
        // style is never pushed.
        if (name == "style") { // raw text up to its end tag
            const size_t end = html.find("</style>", i);
            if (end == std::string::npos) {
                return "unterminated style";
            }
            i = end + 8;
            continue;
        }
        open.push_back(name);
    }
    // Every element that was opened must also have been closed by the end of the page.
    if (!open.empty()) {
        return "unclosed <" + open.back() + ">";
    }
    if (seen["html"] != 1 || seen["head"] != 1 || seen["body"] != 1 || seen["title"] != 1) {
        return "not one html, head, body and title";
    }
    return "";
}

// ---- The export read back with the same JSON library. ----

using Json = nlohmann::json;

// Gives nullptr for a value that is not an object or lacks the key, so callers can ASSERT before
// reading. The pointer points into the object and is valid as long as the object lives.
const Json *Get(const Json &object, const char *name) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// A value that is missing or not a string gives a placeholder rather than throwing, so the EXPECT
// fails with a readable value.
std::string Text(const Json *value) {
    return value != nullptr && value->is_string() ? value->get<std::string>() : "<not a string>";
}

// Gives an empty list when the value is not an array. Items that are not strings show up as the
// placeholder.
std::vector<std::string> StringItems(const Json *array) {
    std::vector<std::string> items;
    if (array != nullptr && array->is_array()) {
        for (const Json &item : *array) {
            items.push_back(Text(&item));
        }
    }
    return items;
}

// The folder's files and their bytes, to show that a command left the store as it was.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::filesystem::path &folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadWholeFile(entry.path());
    }
    return files;
}

} // namespace

// 0xED becomes C3 AD. Bytes 0x80 to 0x9F go through the code page table, so 0x80 gives three
// bytes.
TEST(GuislaToolText, Cp1252BecomesUtf8ByTheCodePageTable) {
    EXPECT_EQ(Cp1252ToUtf8("Platos fr\xEDos"), "Platos fr\xC3\xAD"
                                               "os");
    EXPECT_EQ(Cp1252ToUtf8("\x80\x8A\x9F\xA0\xFF"), "\xE2\x82\xAC\xC5\xA0\xC5\xB8\xC2\xA0\xC3\xBF");
    // These five bytes have no CP1252 character and are carried as the code points of the same
    // value, two UTF-8 bytes each.
    EXPECT_EQ(Cp1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
    // A zero byte passes through and does not end the text.
    EXPECT_EQ(Cp1252ToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
    // Every byte gives well-formed UTF-8 of one character: 1 byte below 80, 2 or 3 above.
    for (int b = 0; b < 256; ++b) {
        const std::string utf8 = Cp1252ToUtf8(std::string(1, static_cast<char>(b)));
        const auto lead = static_cast<unsigned char>(utf8[0]);
        // The length is derived from the lead byte: below 0x80 it is 1, below 0xE0 it is 2,
        // otherwise 3. For example, 0xFF gives C3 BF, so 2.
        const size_t expected = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        ASSERT_EQ(utf8.size(), expected) << b;
        // This ensures that only ASCII bytes come out as a single byte.
        EXPECT_EQ(b < 0x80, utf8.size() == 1) << b;
        for (size_t k = 1; k < utf8.size(); ++k) {
            // Every byte after the lead must be a continuation byte of the form 10xxxxxx.
            EXPECT_EQ(static_cast<unsigned char>(utf8[k]) & 0xC0, 0x80) << b;
        }
    }
}

TEST(GuislaToolText, EscapesForHtmlAndTheTerminal) {
    // The five markup characters are escaped. Zero, 0x01 and the C1 control U+0081 (C2 81) each
    // become U+FFFD (EF BF BD), while tab and newline are kept.
    EXPECT_EQ(HtmlEscape("<a href=\"x\">'&'</a>"), "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
    EXPECT_EQ(HtmlEscape(std::string("a\0b\x01\tc\n\xC2\x81", 9)), "a\xEF\xBF\xBD"
                                                                   "b\xEF\xBF\xBD\tc\n\xEF\xBF\xBD");
    // CR and LF each become one space, so "\r\n" gives two. The C1 control C2 90 becomes a single
    // space.
    EXPECT_EQ(OneLine("a\r\nb\xC2\x90"), "a  b ");
    // CRLF and a lone CR both become LF, so "\n\r\n" gives two line breaks.
    EXPECT_EQ(NormaliseLineBreaks("a\r\nb\rc\n\r\n"), "a\nb\nc\n\n");
    // The extension is stripped of path parts and keeps its case: "../../JPG" gives ".JPG".
    // Nothing usable in "\\:." falls back to "bin". A negative key keeps its minus sign, giving
    // "r--3".
    EXPECT_EQ(ExportPictureName("receta-", 7, "../../JPG"), "receta-7.JPG");
    EXPECT_EQ(ExportPictureName("receta-", 7, "\\:."), "receta-7.bin");
    EXPECT_EQ(ExportPictureName("r-", -3, "png"), "r--3.png");
}

TEST_F(GuislaTool, ListShowsKeyCategoryAndDishInKeyOrderAndFiltersByCategory) {
    WriteSchema();
    WriteData(SampleStore());
    // Each line is key, tab, category, tab, dish, in UTF-8 and in key order. Markup is not escaped
    // here, and recipe 3 has an empty category column.
    RunResult r = Run({"list", StoreArg()});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, "1\tHuevos\tTortilla de patatas\n"
                     "2\tPlatos fr\xC3\xAD"
                     "os\tGazpacho <andaluz> & \"fr\xC3\xAD"
                     "o\"\n"
                     "3\t\tPur\xC3\xA9 \xE2\x82\xAC sin categor\xC3\xAD"
                     "a\n"
                     "4\tpostres\tCrema catalana\n"
                     "5\tArroz\tPaella\n");
    r = Run({"list", StoreArg(), "--categoria",
             "Platos fr\xC3\xAD"
             "os"});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, "2\tPlatos fr\xC3\xAD"
                     "os\tGazpacho <andaluz> & \"fr\xC3\xAD"
                     "o\"\n");
    // The option may come before the store path. A catalogue number selects by position, and 11 is
    // Arroz.
    r = Run({"list", "--categoria", "11", StoreArg()});
    EXPECT_EQ(r.out, "5\tArroz\tPaella\n");
    // A known catalogue name with no recipes is not an error; it simply lists nothing.
    r = Run({"list", StoreArg(), "--categoria", "Cockteles"});
    EXPECT_EQ(r.status, kExitOk);
    EXPECT_EQ(r.out, "");
    // Not a catalogue name (case and accents count), a number out of range, a missing name.
    for (const char *bad : {"arroz", "Platos frios", "30", "0"}) {
        r = Run({"list", StoreArg(), "--categoria", bad});
        EXPECT_EQ(r.status, kExitError) << bad;
        EXPECT_NE(r.err.find("desconocida"), std::string::npos) << bad;
    }
    // A missing category name, a missing store and an unknown command each end with kExitError.
    EXPECT_EQ(Run({"list", StoreArg(), "--categoria"}).status, kExitError);
    EXPECT_EQ(Run({"list"}).status, kExitError);
    EXPECT_EQ(Run({"lista", StoreArg()}).status, kExitError);
}

// The recipes listed are the keys with a complete value under a schema name, and each shows what
// the record-by-record reader gives for its category and dish name.
TEST_F(GuislaTool, ListAgreesWithTheReferenceReaderOnMalformedStores) {
    WriteSchema();
    // The fixed seed makes each of the 40 stores reproducible. The flag passed to
    // GenerateRandomStore is false on every fourth round.
    std::mt19937_64 random(1107);
    for (int round = 0; round < 40; ++round) {
        const std::vector<uint8_t> bytes = GenerateRandomStore(random, round % 4 != 0, 60);
        WriteData(bytes);
        const std::vector<DataRecord> records = DecodeDataFile(bytes);
        std::set<int64_t> keys;
        for (const DataRecord &record : records) {
            keys.insert(record.recipeKey);
        }
        std::string expected;
        // The std::set gives each key once and in rising order, the order the list output uses.
        for (int64_t key : keys) {
            bool any = false;
            for (const FieldDescriptor &field : SchemaTable()) {
                // A key is expected only when some schema field gives it a non-empty value
                // according to the reference reader.
                any = any || !OracleReadFieldValue(records, field.fieldName, key).empty();
            }
            if (any) {
                // The expected line is built with the same OneLine and Cp1252ToUtf8 helpers, so
                // the comparison tests how the store is read rather than how it is formatted.
                expected += std::to_string(key) + "\t" +
                            OneLine(Cp1252ToUtf8(OracleReadFieldValue(records, "Categoria", key))) + "\t" +
                            OneLine(Cp1252ToUtf8(OracleReadFieldValue(records, "Plato", key))) + "\n";
            }
        }
        const RunResult r = Run({"list", StoreArg()});
        ASSERT_EQ(r.status, kExitOk) << "round " << round;
        ASSERT_EQ(r.out, expected) << "round " << round;
    }
}

TEST_F(GuislaTool, UnreadableStoresAreReportedAndNoStoreFileIsCreated) {
    // Missing folder.
    RunResult r = Run({"list", PathToUtf8(temp_.Path() / "nada")});
    EXPECT_EQ(r.status, kExitError);
    EXPECT_NE(r.err.find("No existe la carpeta"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(temp_.Path() / "nada"));
    // Missing schema: every command refuses, and neither file comes into being.
    for (const std::vector<std::string> &args : {std::vector<std::string>{"list", StoreArg()},
                                                 {"check", StoreArg()},
                                                 {"export", StoreArg(), "--html", PathToUtf8(Out("html"))}}) {
        r = Run(args);
        EXPECT_EQ(r.status, kExitError) << args[0];
        EXPECT_NE(r.err.find("Falta el fichero de esquema"), std::string::npos) << r.err;
    }
    // After list, check and export have all failed, neither store file exists.
    EXPECT_TRUE(Snapshot(store_).empty());
    // An empty schema, and one shorter than a descriptor.
    for (size_t size : {0, 24}) {
        WriteSchema(std::vector<uint8_t>(size, 0));
        r = Run({"check", StoreArg()});
        EXPECT_EQ(r.status, kExitError);
        EXPECT_NE(r.err.find("est\xC3\xA1 vac\xC3\xADo"), std::string::npos) << r.err;
    }
    // A schema and no data file: a store where nothing was saved; the data file is not created.
    WriteSchema();
    r = Run({"list", StoreArg()});
    EXPECT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(r.out, "");
    r = Run({"check", StoreArg()});
    EXPECT_EQ(r.status, kExitOk) << r.out;
    EXPECT_NE(r.out.find("Recetas: 0"), std::string::npos) << r.out;
    // Export succeeds on a store with no data and must not create the data file.
    EXPECT_EQ(Run({"export", StoreArg(), "--json", PathToUtf8(Out("r.json"))}).status, kExitOk);
    EXPECT_FALSE(std::filesystem::exists(store_ / "guisla.zbd"));
}

TEST_F(GuislaTool, CheckFindsEachKindOfProblem) {
    WriteSchema();
    std::vector<uint8_t> clean = SampleStore();
    // Only a store whose every recipe has a catalogue category is clean.
    std::vector<uint8_t> good;
    // Sopas and Flanes are names the check accepts as catalogue categories, and the keys rise, so
    // this store is expected to be problem free.
    AppendRecipe(good, {1, "Sopa", "agua", "hervir", "", "Sopas", ""});
    AppendRecipe(good, {2, "Flan", "huevos", "cuajar", "BM", "Flanes", "bmp"});
    WriteData(good);
    RunResult r = Run({"check", StoreArg()});
    EXPECT_EQ(r.status, kExitOk) << r.out;
    EXPECT_NE(r.out.find("Recetas: 2 (claves 1 a 2)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sin problemas"), std::string::npos) << r.out;

    // An empty schema in a case means that the standard schema is written.
    struct Case {
        const char *what;
        std::vector<uint8_t> data;
        std::vector<uint8_t> schema;
        std::string message;
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> tail = good;
        // Twenty zero bytes are appended, fewer than one record, and the message must count them.
        tail.resize(tail.size() + 20, 0);
        cases.push_back({"incomplete tail", tail, {}, "20 bytes de un registro incompleto"});
    }
    {
        // The expected counts assume one record per value byte. Dropping the last record of
        // "Pisto" leaves 4, and the category record for the same key then interrupts the run.
        std::vector<uint8_t> cut = good; // a dish name whose run is ended by another field
        AppendValueRecords(cut, Field(kFieldDishName), 3, "Pisto");
        cut.resize(cut.size() - kRecordSize);
        AppendValueRecords(cut, Field(kFieldCategory), 3, "Verduras");
        cases.push_back({"interrupted value", cut, {}, "campo \"Plato\", clave 3, 4 registros"});
    }
    {
        std::vector<uint8_t> end = good; // a picture cut by the end of the file
        // "JFIF" minus its last record leaves 3 records, which the end of the file cuts off.
        AppendValueRecords(end, Field(kFieldPicture), 3, "JFIF");
        end.resize(end.size() - kRecordSize);
        cases.push_back({"value cut at the end", end, {}, "campo \"Imagen\", clave 3, 3 registros"});
    }
    {
        std::vector<uint8_t> back = good;
        // Appending key 1 after key 2 makes the keys go backwards.
        AppendRecipe(back, {1, "Otra", "x", "y", "", "Sopas", ""});
        cases.push_back({"keys going backwards", back, {}, "la clave retrocede de 2 a 1"});
    }
    // The sample store gives recipe 3 no category and recipe 4 the lowercase "postres", which the
    // catalogue does not hold, so each case finds one of these.
    cases.push_back({"recipe without category",
                     clean,
                     {},
                     "la receta 3 no tiene categor\xC3\xAD"
                     "a"});
    cases.push_back({"unknown category", clean, {}, "no est\xC3\xA1 en el cat\xC3\xA1logo: \"postres\""});
    {
        std::vector<uint8_t> five = SchemaFileBytes();
        // Keeping only five descriptors drops the sixth field, which the message names.
        five.resize(5 * kDescriptorSize);
        cases.push_back({"schema of five fields", good, five, "al esquema le falta el campo 6 \"extensi\xC3\xB3n\""});
        std::vector<uint8_t> renamed = SchemaFileBytes();
        // The first byte of the first descriptor's name is overwritten with 'p'. Schema names are
        // compared with case, so "plato" is reported.
        renamed[kDescriptorFieldName] = 'p';
        cases.push_back({"schema field renamed", good, renamed, "se llama \"plato\" en vez de \"Plato\""});
        std::vector<uint8_t> longer = SchemaFileBytes();
        longer.push_back(0);
        cases.push_back({"schema tail", good, longer, "1 bytes de un descriptor incompleto"});
    }
    // Each case rewrites both files and takes its snapshot after writing, so the last check shows
    // that running check left every byte alone.
    for (const Case &c : cases) {
        WriteSchema(c.schema.empty() ? SchemaFileBytes() : c.schema);
        WriteData(c.data);
        const auto before = Snapshot(store_);
        r = Run({"check", StoreArg()});
        // Problems found in the store end with kExitProblems, which is distinct from kExitError,
        // the status for stores that cannot be read.
        EXPECT_EQ(r.status, kExitProblems) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find("PROBLEMA: "), std::string::npos) << c.what;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.what << "\n" << r.out;
        EXPECT_EQ(Snapshot(store_), before) << c.what;
    }
    EXPECT_EQ(Run({"check"}).status, kExitError);
    EXPECT_EQ(Run({"check", StoreArg(), "extra"}).status, kExitError);
}

TEST_F(GuislaTool, CheckCountsInterruptedValuesBeyondTheListedOnes) {
    WriteSchema();
    std::vector<uint8_t> bytes;
    // Thirty keys each carry an interrupted dish name followed by a category.
    for (int64_t key = 1; key <= 30; ++key) {
        AppendValueRecords(bytes, Field(kFieldDishName), key, "ab");
        bytes.resize(bytes.size() - kRecordSize); // only "a", never finished
        AppendValueRecords(bytes, Field(kFieldCategory), key, "Aves");
    }
    WriteData(bytes);
    const RunResult r = Run({"check", StoreArg()});
    EXPECT_EQ(r.status, kExitProblems);
    // Of the 30 interrupted values, 10 are summed up in this line, so the other 20 are listed one
    // by one. All 30 keys still count as recipes.
    EXPECT_NE(r.out.find("... y 10 valores interrumpidos m\xC3\xA1s"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Recetas: 30"), std::string::npos) << r.out;
}

TEST_F(GuislaTool, HtmlExportIsWellFormedEscapedAndComplete) {
    WriteSchema();
    WriteData(SampleStore());
    const auto before = Snapshot(store_);
    const std::filesystem::path out = Out("libro");
    const RunResult r = Run({"export", StoreArg(), "--html", PathToUtf8(out)});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // Exporting must not touch the store folder.
    EXPECT_EQ(Snapshot(store_), before);

    const std::string index = ReadText(out / "index.html");
    EXPECT_EQ(CheckHtml(index), "");
    // Catalogue order (Platos fríos 2, Arroz 11, Huevos 17), then unknown, then none.
    const size_t cold = index.find("<h2>Platos fr\xC3\xAD"
                                   "os");
    const size_t rice = index.find("<h2>Arroz");
    const size_t eggs = index.find("<h2>Huevos");
    const size_t other = index.find("<h2>Otras categor\xC3\xAD"
                                    "as");
    const size_t none = index.find("<h2>Sin categor\xC3\xAD"
                                   "a");
    ASSERT_NE(none, std::string::npos) << index;
    // The sections must follow the catalogue order, then come the unknown categories ("postres"),
    // then recipe 3, which has no category.
    EXPECT_TRUE(cold < rice && rice < eggs && eggs < other && other < none) << index;
    EXPECT_EQ(index.find("<h2>Aperitivos"), std::string::npos); // empty categories are left out
    // The index links each page and escapes the dish name in the link text.
    EXPECT_NE(index.find("<a href=\"receta-2.html\">Gazpacho &lt;andaluz&gt; &amp; &quot;fr\xC3\xAD"
                         "o&quot;</a>"),
              std::string::npos)
        << index;
    // The styles carry print rules for A4 paper.
    EXPECT_NE(index.find("@media print"), std::string::npos);
    EXPECT_NE(index.find("size: A4"), std::string::npos);

    for (const StoredRecipe &recipe : SampleRecipes()) {
        const std::filesystem::path page = out / ("receta-" + std::to_string(recipe.key) + ".html");
        ASSERT_TRUE(std::filesystem::exists(page)) << page;
        const std::string html = ReadText(page);
        EXPECT_EQ(CheckHtml(html), "") << page;
        // The expected text passes through the same helpers as the tool's, so this tests placement
        // and escaping rather than conversion.
        EXPECT_NE(html.find("<h1>" + HtmlEscape(Cp1252ToUtf8(recipe.dish)) + "</h1>"), std::string::npos) << html;
        EXPECT_NE(html.find(HtmlEscape(NormaliseLineBreaks(Cp1252ToUtf8(recipe.ingredients)))), std::string::npos);
        EXPECT_NE(html.find(HtmlEscape(NormaliseLineBreaks(Cp1252ToUtf8(recipe.elaboration)))), std::string::npos);
        // No carriage return survives anywhere on the page.
        EXPECT_EQ(html.find('\r'), std::string::npos);
        EXPECT_EQ(html.find("<link"), std::string::npos); // self-contained: styles inside
        if (recipe.picture.empty()) {
            EXPECT_EQ(html.find("<img"), std::string::npos);
            continue;
        }
        // The name is derived the same way the tool derives it, for example "receta-1.PNG" for the
        // PNG extension.
        const std::string name = ExportPictureName("receta-", recipe.key, recipe.extension);
        EXPECT_NE(html.find("<img class=\"foto\" src=\"imagenes/" + name + "\""), std::string::npos) << html;
        const std::vector<uint8_t> bytes = ReadWholeFile(out / "imagenes" / name);
        // Each picture is copied byte for byte, including recipe 3's single zero byte.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), recipe.picture) << name;
    }
    EXPECT_TRUE(std::filesystem::exists(out / "imagenes" / "receta-1.PNG"));  // the stored case kept
    EXPECT_TRUE(std::filesystem::exists(out / "imagenes" / "receta-3.xjpg")); // "../../x.jpg", made safe
    // Nothing else: no provisional files, no probe, nothing outside the output folder.
    size_t files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(out)) {
        files += entry.is_regular_file() ? 1 : 0;
        // Only folders are held to a rule here: they must have no extension.
        EXPECT_EQ(entry.path().extension(), entry.is_directory() ? "" : entry.path().extension());
        EXPECT_NE(entry.path().extension(), ".part");
    }
    // The files are one index, five recipe pages, and three pictures, for recipes 1, 3 and 4.
    // Recipes 2 and 5 have none.
    EXPECT_EQ(files, 1u + 5u + 3u);
    // The temporary folder holds only the store and the output folder, so nothing was written
    // beside them.
    EXPECT_EQ(std::set<std::string>({"guisla", "libro"}), [&] {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(temp_.Path())) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }());
}

// Browsers do not show HEIC: the cookbook's page carries a phone's HEIC as a JPEG, upright and at
// most 1600 pixels on its longer side; the JSON export keeps the stored bytes, and a JPEG stays as
// it is in both.
TEST_F(GuislaTool, HtmlExportCarriesAPhoneHeicAsAnUprightJpegAndJsonKeepsItsBytes) {
    // GUISLA_TEST_DATA_DIR comes from the build. The size assertion requires a real photo to be
    // present before the image checks run.
    const std::vector<uint8_t> heic =
        ReadWholeFile(std::filesystem::path(GUISLA_TEST_DATA_DIR) / "photos" / "IMG_5195.HEIC");
    ASSERT_GT(heic.size(), 100000u);
    // Only its first bytes look like a JPEG. It must reach the HTML export byte for byte
    // unchanged.
    const std::string jpeg("\xFF\xD8\xFF\xE0not really", 15);
    WriteSchema();
    std::vector<uint8_t> bytes;
    AppendRecipe(bytes, {1, "Flores", "flores", "lavar", std::string(heic.begin(), heic.end()), "Ensaladas", "HEIC"});
    AppendRecipe(bytes, {2, "Tostada", "pan", "tostar", jpeg, "Aperitivos", "jpg"});
    WriteData(bytes);
    const std::filesystem::path out = Out("libro");
    RunResult r = Run({"export", StoreArg(), "--html", PathToUtf8(out)});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // The page for the HEIC recipe refers to a .jpg file, and no .HEIC file is written to the
    // images folder.
    EXPECT_NE(ReadText(out / "receta-1.html").find("src=\"imagenes/receta-1.jpg\""), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(out / "imagenes" / "receta-1.HEIC"));
    const std::vector<uint8_t> page = ReadWholeFile(out / "imagenes" / "receta-1.jpg");
    ASSERT_GE(page.size(), 4u);
    // FF D8 is the JPEG start-of-image marker.
    EXPECT_TRUE(page[0] == 0xFF && page[1] == 0xD8) << "a JPEG";
    // The JPEG's frame header: 1239 x 1600 (2566 x 3313 upright, its longer side brought to 1600).
    uint32_t width = 0;
    uint32_t height = 0;
    // This looks for the baseline frame marker FF C0. After the two length bytes and one precision
    // byte come the height and then the width, each as two big-endian bytes at offsets 5 to 8. The
    // test i + 9 < size keeps offset 8 in range.
    for (size_t i = 2; i + 9 < page.size(); ++i) {
        if (page[i] == 0xFF && page[i + 1] == 0xC0) {
            height = static_cast<uint32_t>(page[i + 5] << 8 | page[i + 6]);
            width = static_cast<uint32_t>(page[i + 7] << 8 | page[i + 8]);
            break;
        }
    }
    // 2566 × 1600 / 3313 is about 1239.2, so the shorter side comes out at 1239.
    EXPECT_EQ(width, 1239u);
    EXPECT_EQ(height, 1600u);
    const std::vector<uint8_t> other = ReadWholeFile(out / "imagenes" / "receta-2.jpg");
    EXPECT_EQ(std::string(other.begin(), other.end()), jpeg);

    r = Run({"export", StoreArg(), "--json", PathToUtf8(out / "json" / "todo.json")});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    EXPECT_EQ(ReadWholeFile(out / "json" / "todo-1.HEIC"), heic);
}

TEST_F(GuislaTool, JsonExportHoldsTheRecipeFields) {
    WriteSchema();
    WriteData(SampleStore());
    const std::filesystem::path file = Out("recetas.json");
    const RunResult r = Run({"export", StoreArg(), "--json", PathToUtf8(file)});
    ASSERT_EQ(r.status, kExitOk) << r.err;
    const std::string text = ReadText(file);
    // Parsing without exceptions gives a discarded value on bad input, which then fails is_object.
    const Json doc = Json::parse(text, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << text;
    ASSERT_NE(Get(doc, "@context"), nullptr);
    EXPECT_EQ(Text(Get(doc, "@context")), "https://schema.org");
    const Json *graph = Get(doc, "@graph");
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(graph->is_array());
    const std::vector<StoredRecipe> recipes = SampleRecipes();
    // The graph holds one Recipe per stored recipe, in key order, the same order as SampleRecipes.
    ASSERT_EQ(graph->size(), recipes.size());
    for (size_t i = 0; i < recipes.size(); ++i) {
        const Json &recipe = (*graph)[i];
        const StoredRecipe &stored = recipes[i];
        ASSERT_TRUE(recipe.is_object());
        ASSERT_NE(Get(recipe, "@type"), nullptr);
        EXPECT_EQ(Text(Get(recipe, "@type")), "Recipe");
        // The identifier is the key written as a string.
        EXPECT_EQ(Text(Get(recipe, "identifier")), std::to_string(stored.key));
        EXPECT_EQ(Text(Get(recipe, "name")), Cp1252ToUtf8(stored.dish));
        // A recipe without a category has no recipeCategory key at all, rather than an empty
        // string.
        if (stored.category.empty()) {
            EXPECT_EQ(Get(recipe, "recipeCategory"), nullptr);
        } else {
            ASSERT_NE(Get(recipe, "recipeCategory"), nullptr);
            EXPECT_EQ(Text(Get(recipe, "recipeCategory")), Cp1252ToUtf8(stored.category));
        }
        const Json *instructions = Get(recipe, "recipeInstructions");
        ASSERT_NE(instructions, nullptr);
        ASSERT_TRUE(instructions->is_array());
        std::vector<std::string> steps;
        // Each instruction must be a HowToStep object carrying its text.
        for (const Json &step : *instructions) {
            ASSERT_TRUE(step.is_object());
            EXPECT_EQ(Text(Get(step, "@type")), "HowToStep");
            steps.push_back(Text(Get(step, "text")));
        }
        const Json *image = Get(recipe, "image");
        if (stored.picture.empty()) {
            EXPECT_EQ(image, nullptr);
        } else {
            ASSERT_NE(image, nullptr);
            // The image path is relative to the JSON file's folder. Its prefix comes from the stem
            // of "recetas.json".
            const std::vector<uint8_t> bytes = ReadWholeFile(file.parent_path() / Text(image));
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), stored.picture);
            EXPECT_EQ(Text(image), ExportPictureName("recetas-", stored.key, stored.extension));
        }
        // The ingredients are split on line breaks, one string per line.
        if (stored.key == 1) {
            EXPECT_EQ(StringItems(Get(recipe, "recipeIngredient")),
                      (std::vector<std::string>{"4 huevos", "500 g de patatas", "sal"}));
            EXPECT_EQ(steps, (std::vector<std::string>{"Fre\xC3\xAD"
                                                       "r las patatas.",
                                                       "Batir."}));
        }
        if (stored.key == 2) { // blank lines dropped, blanks at the ends trimmed
            EXPECT_EQ(StringItems(Get(recipe, "recipeIngredient")),
                      (std::vector<std::string>{"tomate & pepino", "aceite"}));
            EXPECT_EQ(steps, (std::vector<std::string>{"Triturar", "Enfriar"}));
        }
    }
}

// A store of many recipes with pictures: every picture exported equals the reference reader's
// value, on well-formed and malformed stores alike, and the JSON stays parseable.
TEST_F(GuislaTool, ExportedPicturesAgreeWithTheReferenceReader) {
    WriteSchema();
    // The first two rounds use well-formed stores, and the rest use random ones, with the
    // generator flag false every third round.
    std::mt19937_64 random(2026);
    for (int round = 0; round < 12; ++round) {
        const std::vector<uint8_t> bytes =
            round < 2 ? GenerateWellFormedStore(random, 40, 3000) : GenerateRandomStore(random, round % 3 != 0, 50);
        WriteData(bytes);
        const std::vector<DataRecord> records = DecodeDataFile(bytes);
        const std::filesystem::path out = Out("r" + std::to_string(round));
        RunResult r = Run({"export", StoreArg(), "--json", PathToUtf8(out / "todo.json")});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        const Json doc = Json::parse(ReadText(out / "todo.json"), nullptr, false);
        ASSERT_TRUE(doc.is_object()) << "round " << round;
        for (const Json &recipe : *Get(doc, "@graph")) {
            // The key is read back from the identifier to look up the reference reader's values.
            const int64_t key = std::stoll(Text(Get(recipe, "identifier")));
            const std::string picture = OracleReadFieldValue(records, "Imagen", key);
            const Json *image = Get(recipe, "image");
            // A recipe has an image exactly when the reference reader gives it a non-empty
            // picture.
            ASSERT_EQ(image != nullptr, !picture.empty()) << "round " << round << " key " << key;
            if (image != nullptr) {
                const std::vector<uint8_t> exported = ReadWholeFile(out / Text(image));
                ASSERT_EQ(std::string(exported.begin(), exported.end()), picture) << key;
            }
            EXPECT_EQ(Text(Get(recipe, "name")), Cp1252ToUtf8(OracleReadFieldValue(records, "Plato", key)));
        }
        // The same store must also give a well-formed HTML index.
        r = Run({"export", StoreArg(), "--html", PathToUtf8(out / "html")});
        ASSERT_EQ(r.status, kExitOk) << r.err;
        EXPECT_EQ(CheckHtml(ReadText(out / "html" / "index.html")), "") << "round " << round;
    }
}

TEST_F(GuislaTool, ExportRefusesUnwritableOutputsAndBadCommandLines) {
    WriteSchema();
    WriteData(SampleStore());
    // A regular file where the output folder (or the JSON file's folder) should be.
    WriteWholeFile(Out("fichero"), {'x'});
    RunResult r = Run({"export", StoreArg(), "--html", PathToUtf8(Out("fichero") / "libro")});
    EXPECT_EQ(r.status, kExitError);
    EXPECT_NE(r.err.find("No se puede escribir en la carpeta de salida"), std::string::npos) << r.err;
    r = Run({"export", StoreArg(), "--json", PathToUtf8(Out("fichero") / "r.json")});
    EXPECT_EQ(r.status, kExitError);
    EXPECT_NE(r.err.find("No se puede escribir en la carpeta de salida"), std::string::npos) << r.err;
    // A folder given as the JSON file.
    r = Run({"export", StoreArg(), "--json", PathToUtf8(temp_.Path())});
    EXPECT_EQ(r.status, kExitError);
    // Neither or both destinations, no store, an unknown option.
    EXPECT_EQ(Run({"export", StoreArg()}).status, kExitError);
    EXPECT_EQ(Run({"export", StoreArg(), "--html", "a", "--json", "b"}).status, kExitError);
    EXPECT_EQ(Run({"export", "--html", PathToUtf8(Out("h"))}).status, kExitError);
    EXPECT_EQ(Run({"export", StoreArg(), "--pdf", "x"}).status, kExitError);
    // A refused command creates no output folder.
    EXPECT_FALSE(std::filesystem::exists(Out("h")));
}

TEST(GuislaToolHtmlCheck, RejectsWhatItMustReject) {
    const std::string head = "<!DOCTYPE html>\n<html><head><title>t</title></head><body>";
    // This checks the checker itself. The well-formed page must pass, and each variant breaks
    // exactly one rule: a bare &, a raw >, crossed tags, an unclosed p, an unquoted attribute, and
    // a '<' inside an attribute.
    EXPECT_EQ(CheckHtml(head + "<p>a &amp; b</p></body></html>"), "");
    EXPECT_NE(CheckHtml(head + "<p>a & b</p></body></html>"), "");
    EXPECT_NE(CheckHtml(head + "<p>a > b</p></body></html>"), "");
    EXPECT_NE(CheckHtml(head + "<p><b>x</p></b></body></html>"), "");
    EXPECT_NE(CheckHtml(head + "<p>x</body></html>"), "");
    EXPECT_NE(CheckHtml(head + "<img src=x /></body></html>"), "");
    EXPECT_NE(CheckHtml(head + "<img alt=\"<\" /></body></html>"), "");
}

// A long export on a terminal draws a bar that reaches 100%; elsewhere, or for a small store, none.
TEST_F(GuislaTool, ProgressBarOnlyForLongExportsOnATerminal) {
    WriteSchema();
    std::vector<uint8_t> big;
    // With one record per picture byte, this picture pushes the data file past
    // kProgressMinimumBytes.
    AppendRecipe(big,
                 {1, "Grande", "a", "b", std::string(kProgressMinimumBytes / kRecordSize + 10, 'p'), "Aves", "jpg"});
    WriteData(big);
    RunResult r = Run({"export", StoreArg(), "--json", PathToUtf8(Out("a.json"))}, true);
    ASSERT_EQ(r.status, kExitOk) << r.err;
    // Each redraw starts with a carriage return, and the bar ends at 100% with a newline.
    EXPECT_NE(r.err.find("\rExportando ["), std::string::npos);
    EXPECT_NE(r.err.find("] 100%\n"), std::string::npos);
    // The picture, "a-1.jpg", lies beside a.json and holds every byte.
    EXPECT_EQ(std::filesystem::file_size(Out("a-1.jpg")),
              static_cast<uintmax_t>(kProgressMinimumBytes / kRecordSize + 10));
    // When stderr is not a terminal, nothing is drawn, even for a large store.
    r = Run({"export", StoreArg(), "--json", PathToUtf8(Out("b.json"))}, false);
    EXPECT_EQ(r.err, "");
    // The sample store is below the threshold, so even on a terminal no bar is drawn.
    WriteData(SampleStore());
    r = Run({"export", StoreArg(), "--json", PathToUtf8(Out("c.json"))}, true);
    EXPECT_EQ(r.err, "");
}
