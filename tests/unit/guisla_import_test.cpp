// guisla-tool import on real-shaped inputs: pages with a @graph, steps in sections, entities,
// pictures from the companion folder, data: URIs and file: URLs; refusals (unknown category,
// over-long text, not JSON, a page without JSON-LD, a busy store) that write nothing for the
// refused recipe; export then import giving back every value; the text conversion and the
// category table.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>
#include <map>
#include <sstream>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <thread>
#endif
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GUISLA_HAS_ASAN 1
#endif
#endif
#ifndef GUISLA_HAS_ASAN
#define GUISLA_HAS_ASAN 0
#endif

#include "../fuzz/recipe_source_check.h"
#include "guisla_tool/export.h"
#include "import/category_choice.h"
#include "import/code_page.h"
#include "import/recipe_source.h"
#include "guisla_tool/text_out.h"
#include "guisla_tool/tool.h"
#include "state/catalogue.h"
#include "store/file.h"
#include "store/schema_table.h"
#include "store/store.h"
#include "store_oracle.h"

namespace {

// The bytes of a tiny PNG file (header and start of IHDR; enough for the store, which keeps bytes).
const std::string kPng("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x02", 20);
const char *const kPngBase64 = "iVBORw0KGgoAAAANSUhEUgAAAAI=";

struct RunResult {
    int status = -1;
    std::string out, err;
};

class GuislaImport : public testing::Test {
protected:
    GuislaImport() : temp_("guisla_import"), store_(temp_.Path() / "guisla") {
        std::filesystem::create_directories(store_);
        WriteWholeFile(store_ / "guisla.z04", SchemaFileBytes());
    }

    RunResult Run(const std::vector<std::string> &args) {
        std::ostringstream out, err;
        RunResult result;
        result.status = RunTool(args, out, err, ToolOptions{});
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    std::filesystem::path Write(const std::string &name, const std::string &text) {
        const std::filesystem::path path = temp_.Path() / name;
        std::filesystem::create_directories(path.parent_path());
        WriteWholeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
        return path;
    }

    std::vector<uint8_t> Data() const {
        return std::filesystem::exists(store_ / "guisla.zbd") ? ReadWholeFile(store_ / "guisla.zbd")
                                                              : std::vector<uint8_t>{};
    }

    // The six values of `key` as the program reads them back.
    std::vector<std::string> Values(int64_t key) const {
        const std::vector<DataRecord> records = DecodeDataFile(Data());
        std::vector<std::string> values;
        for (const FieldDescriptor &field : SchemaTable()) {
            values.push_back(OracleReadFieldValue(records, field.fieldName, key));
        }
        return values;
    }

    int64_t LastKey() const {
        const std::vector<DataRecord> records = DecodeDataFile(Data());
        return records.empty() ? 0 : records.back().recipeKey;
    }

    std::string StoreArg() const { return PathToUtf8(store_); }

    TempFolder temp_;
    std::filesystem::path store_;
};

// A page saved "complete" from a recipe site: the Recipe inside a @graph beside other things,
// entities and tags in the texts, steps in two named sections, the picture a web address whose
// file the browser saved in pagina_files/.
const char *const kPage = R"(<!DOCTYPE html>
<html lang="es"><head><meta charset="utf-8"><title>Tarta de Santiago</title>
<script type="application/ld+json">{"@context":"https://schema.org","@type":"Organization","name":"Blog"}</script>
<script type="application/ld+json">
{"@context":"https://schema.org","@graph":[
  {"@type":"WebPage","@id":"https://cocina.example/tarta/","name":"Tarta"},
  {"@type":["Recipe","NewsArticle"],"name":"Tarta de Santiago &amp; m&#225;s","recipeCategory":"Postres",
   "recipeIngredient":["250 g de almendra <b>molida</b>","4 huevos","  1&frac12; tazas de az&uacute;car  "],
   "recipeInstructions":[
     {"@type":"HowToSection","name":"La masa","itemListElement":[
       {"@type":"HowToStep","name":"Mezclar","text":"<p>Mezclar la almendra con el az&uacute;car.</p>"},
       {"@type":"HowToStep","text":"Batir los huevos &#8211; a mano &#8217;vale&#8217;."}]},
     {"@type":"HowToSection","name":"Al horno","itemListElement":[{"@type":"HowToStep","text":"Hornear 40 min."}]}],
   "image":{"@type":"ImageObject","url":"https://cocina.example/wp-content/uploads/tarta%20grande.jpg?w=800"}}
]}
</script></head><body><h1>Tarta de Santiago</h1><script>var x = "<script>";</script></body></html>
)";

} // namespace

TEST_F(GuislaImport, RealShapedPagesAndFilesGoInWithTheirValuesAndPictures) {
    const std::filesystem::path page = Write("pagina.html", kPage);
    Write("pagina_files/tarta grande.jpg", "JPEG\xFF\xD8 bytes");
    Write("fotos/sopa.GIF", "GIF89a");
    const std::string json = std::string(R"([
  {"@type":"Recipe","name":"Sopa de ajo","recipeCuisine":"Spanish","keywords":"fácil, Soups",
   "ingredients":"ajo\npan\nagua","recipeInstructions":"<ol><li>Dorar el ajo.</li><li>Añadir el pan.</li></ol>",
   "image":"fotos/sopa.GIF"},
  {"@context":"https://schema.org","@type":"WebPage","mainEntity":{"@type":"Recipe","name":"Arroz al horno",
   "recipeCategory":["Main course","Arroces"],"recipeIngredient":"arroz","recipeInstructions":["Hornear"],
   "image":["https://elsewhere.example/a.jpg","data:image/png;base64,)") +
                             kPngBase64 + R"("]}},
  {"@type":"Recipe","name":"Pollo","recipeCategory":"Chicken","recipeIngredient":["pollo"],
   "recipeInstructions":[{"@type":"HowToStep","text":"Asar"}],"image":"https://elsewhere.example/pollo.jpg"}
])";
    const std::filesystem::path file = Write("recetas.json", json);
    const RunResult r = Run({"import", StoreArg(), PathToUtf8(page), PathToUtf8(file)});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("clave 1: Tarta de Santiago & m\xC3\xA1s [Reposter\xC3\xAD"
                         "a: \xC2\xABTarta\xC2\xBB en el nombre]"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("clave 4: Pollo [Aves: \xC2\xABPollo\xC2\xBB en el nombre]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("sin imagen: la imagen es una direcci\xC3\xB3n web (https://elsewhere.example/pollo.jpg)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Importadas 4 recetas, 0 rechazadas."), std::string::npos) << r.out;

    EXPECT_EQ(Values(1), (std::vector<std::string>{
                             "Tarta de Santiago & m\xE1s",
                             "250 g de almendra molida\r\n4 huevos\r\n1\xBD tazas de az\xFA"
                             "car",
                             "La masa\r\nMezclar la almendra con el az\xFA"
                             "car.\r\nBatir los huevos \x96 a mano \x92vale\x92.\r\nAl horno\r\nHornear 40 min.",
                             "JPEG\xFF\xD8 bytes",
                             "Reposter\xED"
                             "a",
                             "jpg"}));
    EXPECT_EQ(Values(2), (std::vector<std::string>{"Sopa de ajo", "ajo\r\npan\r\nagua",
                                                   "Dorar el ajo.\r\nA\xF1"
                                                   "adir el pan.",
                                                   "GIF89a", "Sopas", "GIF"}));
    // The first picture that resolves wins: the web address is skipped for the data: URI.
    EXPECT_EQ(Values(3), (std::vector<std::string>{"Arroz al horno", "arroz", "Hornear", kPng, "Arroz", "png"}));
    EXPECT_EQ(Values(4), (std::vector<std::string>{"Pollo", "pollo", "Asar", "", "Aves", ""}));
}

// A page is written by a stranger: whatever it names, no file outside its folder is read, no
// network or device path is asked of the system, and the recipe still comes in without a picture,
// its line naming the reference. A file inside the folder (by a path or a file: URL) is taken.
TEST_F(GuislaImport, PictureReferencesOutsideThePagesFolderAreNeverOpened) {
    const std::filesystem::path secret = Write("secreto.jpg", "SECRETO");
    Write("pagina/dentro.jpg", "DENTRO");
    Write("pagina/pagina_files/foto.jpg", "COMPANION");
    std::string secretUrl = "file://" + PathToUtf8(secret.generic_u8string());
    std::string insideUrl = "file://" + PathToUtf8((temp_.Path() / "pagina" / "dentro.jpg").generic_u8string());
#ifdef _WIN32
    secretUrl = "file:///" + secretUrl.substr(7);
    insideUrl = "file:///" + insideUrl.substr(7);
#else
    // Links inside the folder that lead out of it.
    std::filesystem::create_symlink(secret, temp_.Path() / "pagina" / "enlace.jpg");
    std::filesystem::create_directories(temp_.Path() / "afuera");
    std::filesystem::create_directory_symlink(temp_.Path(), temp_.Path() / "pagina" / "pagina_files" / "sub");
#endif
    const std::vector<std::string> hostile = {
        PathToUtf8(secret),
        "../secreto.jpg",
        "pagina_files/../../secreto.jpg",
        "..%2Fsecreto.jpg",
        secretUrl,
        "file:../secreto.jpg",
        "\\\\servidor\\compartida\\x.jpg",
        "//servidor/compartida/x.jpg",
        "file://servidor/compartida/x.jpg",
        "\\\\?\\C:\\secreto.jpg",
        "\\\\.\\C:\\secreto.jpg",
        "NUL",
        "con.jpg",
        "pagina_files/COM1.jpg",
        "dentro.jpg:secreto",
        "https://cocina.example/..%2F..%2Fsecreto.jpg",
#ifndef _WIN32
        "enlace.jpg",
        "pagina_files/sub/secreto.jpg",
#endif
    };
    std::string json = "[";
    for (size_t i = 0; i < hostile.size(); ++i) {
        nlohmann::json recipe = {{"@type", "Recipe"},
                                 {"name", "Receta " + std::to_string(i + 1)},
                                 {"recipeCategory", "Sopa"},
                                 {"recipeIngredient", {"agua"}},
                                 {"recipeInstructions", "Hervir."},
                                 {"image", hostile[i]}};
        json += recipe.dump() + ",";
    }
    for (const std::string &allowed : {std::string("dentro.jpg"), insideUrl, std::string("pagina_files/foto.jpg")}) {
        json += nlohmann::json({{"@type", "Recipe"},
                                {"name", "Permitida"},
                                {"recipeCategory", "Sopa"},
                                {"recipeIngredient", {"agua"}},
                                {"recipeInstructions", "Hervir."},
                                {"image", allowed}})
                    .dump() +
                ",";
    }
    json.back() = ']';
    const std::filesystem::path page = Write("pagina/pagina.json", json);
    const RunResult r = Run({"import", StoreArg(), PathToUtf8(page)});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i]);
        const std::vector<std::string> values = Values(static_cast<int64_t>(i) + 1);
        EXPECT_EQ(values[0], "Receta " + std::to_string(i + 1)) << "the recipe comes in";
        EXPECT_EQ(values[3], "") << "without the picture";
        EXPECT_EQ(values[5], "");
    }
    EXPECT_EQ(Values(static_cast<int64_t>(hostile.size()) + 1)[3], "DENTRO");
    EXPECT_EQ(Values(static_cast<int64_t>(hostile.size()) + 2)[3], "DENTRO");
    EXPECT_EQ(Values(static_cast<int64_t>(hostile.size()) + 3)[3], "COMPANION");
    EXPECT_EQ(r.out.find("SECRETO"), std::string::npos);
    size_t notes = 0;
    for (size_t at = r.out.find("sin imagen: la imagen"); at != std::string::npos;
         at = r.out.find("sin imagen: la imagen", at + 1)) {
        ++notes;
    }
    EXPECT_EQ(notes, hostile.size()) << r.out;
}

// Control characters of a page never reach a stored value (but tab and line breaks) nor the
// terminal, whichever message carries them.
TEST_F(GuislaImport, ControlCharactersAreNeitherStoredNorPrinted) {
    const std::string json = R"({"@type":"Recipe","name":"Sopa \u001b[31mroja\u0007\u0000 fr\u0085ia",)"
                             R"("recipeCategory":"Sopa","recipeIngredient":["agua\tfr\u00eda","sal\u001b]0;t\u0007"],)"
                             R"("recipeInstructions":"Hervir.","image":"https://x.example/\u001b]0;owned\u0007.jpg"})";
    const std::filesystem::path file = Write("sopa.json", json);
    const RunResult r = Run({"import", StoreArg(), PathToUtf8(file)});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> values = Values(1);
    EXPECT_EQ(values[0], "Sopa [31mroja fria");
    EXPECT_EQ(values[1], "agua fr\xED"
                         "a\r\nsal]0;t"); // the tab is a blank inside a line
    for (const std::string &printed : {r.out, r.err}) {
        for (const char c : printed) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_FALSE((byte < 0x20 && c != '\n' && c != '\t' && c != '\r') || byte == 0x7F) << printed;
        }
        EXPECT_EQ(printed.find("\xC2\x85"), std::string::npos);
    }
}

// Pages in the character set they declare (a meta charset, an http-equiv, a byte order mark); a
// page whose only block is not JSON is told so, not that it has no block.
TEST_F(GuislaImport, PagesAreReadInTheirCharacterSetAndUnreadableBlocksAreNamed) {
    const std::string block =
        "<script type=\"application/ld+json\">{\"@type\":\"Recipe\",\"name\":\"Cocido madrile\xF1o\","
        "\"recipeCategory\":\"Potajes\",\"recipeIngredient\":[\"garbanzos\"],"
        "\"recipeInstructions\":\"Cocer \x96 despacio.\"}</script>";
    Write("cp1252.html", "<html><head><meta charset=\"windows-1252\">" + block + "</head></html>");
    Write("latin1.html", "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">" +
                             block + "</head></html>");
    const std::string utf8 = "<html><head><script type=\"application/ld+json\">{\"@type\":\"Recipe\",\"name\":"
                             "\"Cocido madrile\xC3\xB1o\",\"recipeCategory\":\"Potajes\",\"recipeIngredient\":"
                             "[\"garbanzos\"],\"recipeInstructions\":\"Cocer \xE2\x80\x93 despacio.\"}</script></head>";
    std::string utf16 = "\xFF\xFE";
    for (const char c : utf8) { // ASCII and the two UTF-8 sequences written as UTF-16LE
        utf16 += c;
        utf16 += '\0';
    }
    // U+00F1 and U+2013 as UTF-16LE in place of their UTF-8 sequences.
    utf16.replace(utf16.find("\xC3\0\xB1\0", 0, 4), 4, std::string("\xF1\0", 2));
    utf16.replace(utf16.find("\xE2\0\x80\0\x93\0", 0, 6), 6, std::string("\x13\x20", 2));
    Write("utf16.html", utf16);
    Write("roto.html", "<html><script type=\"application/ld+json\">{\"@type\":\"Recipe\",</script></html>");
    const RunResult r =
        Run({"import", StoreArg(), PathToUtf8(temp_.Path() / "cp1252.html"), PathToUtf8(temp_.Path() / "latin1.html"),
             PathToUtf8(temp_.Path() / "utf16.html"), PathToUtf8(temp_.Path() / "roto.html")});
    EXPECT_EQ(r.status, 1) << r.out << r.err; // three in, one file unreadable
    for (int64_t key = 1; key <= 3; ++key) {
        SCOPED_TRACE(key);
        const std::vector<std::string> values = Values(key);
        EXPECT_EQ(values[0], "Cocido madrile\xF1o");
        EXPECT_EQ(values[2], "Cocer \x96 despacio.");
    }
    EXPECT_NE(r.err.find("roto.html: 1 bloque(s) application/ld+json de la p\xC3\xA1gina no se pudieron leer"),
              std::string::npos)
        << r.err;
}

// Files over the limit, JSON whose tree would be many times its size, and memory running out: a
// message each, never an abort, and the store byte for byte as it was.
TEST_F(GuislaImport, OversizedInputsAndMemoryExhaustionLeaveTheStoreAsItWas) {
    const std::string recipe = R"({"@type":"Recipe","name":"Sopa","recipeCategory":"Sopas",)"
                               R"("recipeIngredient":["agua"],"recipeInstructions":"Hervir."})";
    ASSERT_EQ(Run({"import", StoreArg(), PathToUtf8(Write("una.json", recipe))}).status, 0);
    const std::vector<uint8_t> before = Data();
    Write("grande.html", std::string(kMaxSourceBytes + 1, ' '));
    std::string values = "[" + recipe;
    for (int i = 0; i < 150000; ++i) {
        values += ",1";
    }
    Write("valores.json", values + "]");
    RunResult r = Run(
        {"import", StoreArg(), PathToUtf8(temp_.Path() / "grande.html"), PathToUtf8(temp_.Path() / "valores.json")});
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find("grande.html: es demasiado grande"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("valores.json: es demasiado grande"), std::string::npos) << r.err;
    EXPECT_EQ(Data(), before);
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !GUISLA_HAS_ASAN
    // The tool in a process of its own whose address space cannot hold the page read: a message
    // and the exit status of an error, not std::bad_alloc's abort.
    const std::string page = "<html><script type=\"application/ld+json\">" + recipe + "</script>" +
                             std::string(kMaxSourceBytes - 200, 'x') + "</html>";
    const std::filesystem::path big = Write("casi.html", page);
    const pid_t child = fork();
    if (child == 0) {
        rlimit limit = {};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = 160ull << 20; // far less than the copies of a 20 MB page need
        setrlimit(RLIMIT_AS, &limit);
        std::ostringstream out, err;
        const int status = RunTool({"import", StoreArg(), PathToUtf8(big)}, out, err, ToolOptions{});
        _exit(status == 2 && err.str().find("memoria") != std::string::npos ? 42 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 42);
    EXPECT_EQ(Data(), before);
#endif
}

TEST_F(GuislaImport, RefusalsNameTheirCauseAndWriteNothingOfTheRefusedRecipe) {
    const std::string longText(8001, 'x');
    const std::filesystem::path file = Write("mezcla.json", R"({"@graph":[
  {"@type":"Recipe","name":"Buena","recipeCategory":"Ensalada","recipeIngredient":["lechuga"],"recipeInstructions":"Ali\u00f1ar"},
  {"@type":"Recipe","name":"Sin sitio","recipeCategory":"Main course","recipeCuisine":"Italian","recipeIngredient":["x"],"recipeInstructions":"y"},
  {"@type":"Recipe","name":"Larga","recipeCategory":"Salad","recipeIngredient":[")" +
                                                                longText +
                                                                R"("],"recipeInstructions":"y"},
  {"@type":"Recipe","name":"Vac\u00eda","recipeCategory":"Salad","recipeInstructions":"y"}]})");
    const std::filesystem::path notJson = Write("roto.json", "{\"@type\": \"Recipe\", \"name\": ");
    const std::filesystem::path noJsonLd = Write("sin.html", "<html><body><p>Receta sin datos</p></body></html>");

    // A trial run: what would go in, and not a byte written (not even an empty data file).
    RunResult r = Run({"import", StoreArg(), PathToUtf8(file), "--prueba"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("clave 1 (prueba): Buena [Ensaladas: \xC2\xAB"
                         "Ensalada\xC2\xBB en recipeCategory]"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(store_ / "guisla.zbd"));

    r = Run({"import", StoreArg(), PathToUtf8(file), PathToUtf8(notJson), PathToUtf8(noJsonLd)});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("clave 1: Buena [Ensaladas: \xC2\xAB"
                         "Ensalada\xC2\xBB en recipeCategory]"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("rechazada: Sin sitio (" + PathToUtf8(file) +
                         "): ninguna categor\xC3\xAD"
                         "a del cat\xC3\xA1logo corresponde a \xC2\xABMain course\xC2\xBB, \xC2\xABItalian\xC2\xBB "
                         "ni a su nombre o sus ingredientes; "
                         "ind\xC3\xAD"
                         "quela con --categoria NOMBRE"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("rechazada: Larga (" + PathToUtf8(file) +
                         "): \"Ingredientes\" tiene 8001 bytes y el campo admite 8000"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("rechazada: Vac\xC3\xAD"
                         "a (" +
                         PathToUtf8(file) + "): no tiene ingredientes"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find("roto.json: no es JSON"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("sin.html: la p\xC3\xA1gina no tiene datos de receta"), std::string::npos) << r.err;
    EXPECT_EQ(LastKey(), 1);
    const size_t oneRecipe = Data().size();

    // --categoria puts the unmapped one in; the over-long one is still refused, nothing cut.
    r = Run({"import", StoreArg(), PathToUtf8(file), "--categoria", "22"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("clave 3: Sin sitio [Carnes]"), std::string::npos) << r.out;
    EXPECT_EQ(Values(3)[4], "Carnes");
    EXPECT_EQ(LastKey(), 3);
    EXPECT_GT(Data().size(), oneRecipe);

    // Nothing readable at all, or an unknown --categoria: status 2.
    EXPECT_EQ(Run({"import", StoreArg(), PathToUtf8(notJson)}).status, 2);
    EXPECT_EQ(Run({"import", StoreArg(), PathToUtf8(file), "--categoria", "Postres"}).status, 2);
}

TEST_F(GuislaImport, ABusyStoreGetsAClearMessageAndNothingWritten) {
    const std::filesystem::path file = Write("r.json", R"({"@type":"Recipe","name":"A","recipeCategory":"Soup",
        "recipeIngredient":["b"],"recipeInstructions":"c"})");
    WriteWholeFile(store_ / "guisla.zbd", {});
    SetStoreLocation(store_, "guisla");
    StoreFile held;
    ASSERT_EQ(OpenStoreFile(DataFilePath(), FileAccess::ReadWrite, held), FileStatus::Ok);
    const RunResult r = Run({"import", StoreArg(), PathToUtf8(file)});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("No se ha grabado nada"), std::string::npos) << r.err;
    CloseStoreFile(held);
    EXPECT_TRUE(Data().empty());
}

// What export --json writes comes back byte for byte, pictures and 1252 punctuation included.
TEST_F(GuislaImport, ExportThenImportGivesBackEveryValue) {
    std::vector<uint8_t> bytes;
    const std::vector<std::vector<std::string>> recipes = {
        {"Tortilla de patatas", "4 huevos\r\n500 g de patatas\r\nsal",
         "Fre\xEDr.\r\nBatir \x93"
         "bien\x94 \x85",
         std::string("\x89PNG\0\0\x01", 7), "Huevos", "png"},
        {"Gazpacho \x80 \xBD", "tomate & pepino", "Triturar\r\nEnfriar", "", "Platos fr\xEDos", ""},
        {"Pi\xF1"
         "a colada",
         "pi\xF1"
         "a\r\nron",
         "Batir", "GIF89a\0", "Cockteles", "GIF"},
    };
    for (size_t i = 0; i < recipes.size(); ++i) {
        for (size_t field = 0; field < recipes[i].size(); ++field) {
            AppendValueRecords(bytes, SchemaTable()[field], static_cast<int64_t>(i + 1), recipes[i][field]);
        }
    }
    TempFolder source("guisla_import_source");
    std::filesystem::create_directories(source.Path() / "guisla");
    WriteWholeFile(source.Path() / "guisla" / "guisla.z04", SchemaFileBytes());
    WriteWholeFile(source.Path() / "guisla" / "guisla.zbd", bytes);
    const std::string exported = PathToUtf8(temp_.Path() / "export" / "recetas.json");
    ASSERT_EQ(Run({"export", PathToUtf8(source.Path() / "guisla"), "--json", exported}).status, 0);

    const RunResult r = Run({"import", StoreArg(), exported});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (size_t i = 0; i < recipes.size(); ++i) {
        EXPECT_EQ(Values(static_cast<int64_t>(i + 1)), recipes[i]) << "key " << i + 1;
    }
}

// Real pages as sites served them (tests/data/pages): each page's import line names the category a
// cook would give its recipe, or the page is refused when it holds no complete recipe; the dish
// name, ingredients and steps equal the fields another project extracted wherever they did when
// the sample was taken.
TEST_F(GuislaImport, RealPagesComeInWholeWithTheirCategory) {
    FillCategoryCatalogue();
    const std::filesystem::path pages = GUISLA_PAGES_DIR;
    const auto text = [](const std::filesystem::path &path) {
        const std::vector<uint8_t> bytes = ReadWholeFile(path);
        return std::string(bytes.begin(), bytes.end());
    };
    std::ifstream expectations(std::filesystem::path(GUISLA_TEST_DATA_DIR) / "pages" / "expected.tsv");
    struct Expected {
        std::string page, category, equal;
    };
    std::vector<Expected> expected;
    std::vector<std::string> args = {"import", StoreArg()};
    for (std::string line; std::getline(expectations, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        Expected e;
        std::getline(fields, e.page, '\t');
        std::getline(fields, e.category, '\t');
        std::getline(fields, e.equal, '\t');
        expected.push_back(e);
        args.push_back(PathToUtf8(pages / e.page));
    }
    ASSERT_EQ(expected.size(), 45u);
    args.push_back("--prueba");
    const RunResult r = Run(args);

    // The extracted lines with their blanks as the import leaves them: trimmed, runs of them as one.
    const auto lines = [](const nlohmann::json &value) {
        std::vector<std::string> out;
        for (const auto &item : value) {
            std::string line;
            for (const char c : item.get<std::string>()) {
                if (c != ' ' || (!line.empty() && line.back() != ' ')) {
                    line.push_back(c);
                }
            }
            out.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
        }
        return out;
    };
    for (const Expected &e : expected) {
        const std::string shown = " (" + PathToUtf8(pages / e.page) + ")";
        const size_t at = r.out.find(shown);
        const size_t start = at == std::string::npos ? 0 : r.out.rfind('\n', at) + 1;
        const std::string line = at == std::string::npos ? "" : r.out.substr(start, r.out.find('\n', at) - start);
        const SourceRead read = ReadRecipeSource(text(pages / e.page), true);
        const auto found = std::find_if(read.recipes.begin(), read.recipes.end(), [](const FoundRecipe &recipe) {
            return !recipe.ingredients.empty() && !recipe.steps.empty();
        });
        if (e.category == "-") {
            EXPECT_EQ(found, read.recipes.end()) << e.page;
            EXPECT_EQ(line.rfind("clave ", 0), std::string::npos) << e.page << ": " << line;
            continue;
        }
        ASSERT_NE(found, read.recipes.end()) << e.page;
        if (e.category == "(ninguna)") {
            EXPECT_EQ(line.rfind("rechazada: ", 0), 0u) << e.page << ": " << line;
            EXPECT_NE(line.find("--categoria"), std::string::npos) << line;
        } else {
            EXPECT_EQ(line.rfind("clave ", 0), 0u) << e.page << ": " << line;
            EXPECT_NE(line.find(" [" + e.category + ": \xC2\xAB"), std::string::npos) << e.page << ": " << line;
        }
        std::filesystem::path fieldsFile = pages / e.page;
        const nlohmann::json fields = nlohmann::json::parse(text(fieldsFile.replace_extension(".json")));
        if (e.equal.find('n') != std::string::npos) {
            EXPECT_EQ(found->name, fields["title"].get<std::string>()) << e.page;
        }
        if (e.equal.find('i') != std::string::npos) {
            EXPECT_EQ(found->ingredients, lines(fields["ingredients"])) << e.page;
        }
        if (e.equal.find('s') != std::string::npos) {
            EXPECT_EQ(found->steps, lines(fields["instructions_list"])) << e.page;
        }
    }
}

#ifndef _WIN32
// An HTTP server on 127.0.0.1 with fixed answers (status line and headers, then the body), one
// connection at a time; it records the requests it got.
class LocalServer {
public:
    explicit LocalServer(std::map<std::string, std::pair<std::string, std::string>> answers)
        : answers_(std::move(answers)) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        bind(listener_, reinterpret_cast<sockaddr *>(&address), length);
        getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        listen(listener_, 8);
        thread_ = std::thread([this] {
            for (;;) {
                const int client = accept(listener_, nullptr, nullptr);
                if (client < 0) {
                    return;
                }
                std::string request;
                char buffer[4096];
                while (request.find("\r\n\r\n") == std::string::npos) {
                    const ssize_t got = recv(client, buffer, sizeof buffer, 0);
                    if (got <= 0) {
                        break;
                    }
                    request.append(buffer, static_cast<size_t>(got));
                }
                requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
                const size_t space = request.find(' ');
                const std::string path = request.substr(space + 1, request.find(' ', space + 1) - space - 1);
                const auto found = answers_.find(path);
                const auto &[head, body] = found != answers_.end()
                                               ? found->second
                                               : std::pair<std::string, std::string>{"HTTP/1.1 404 Not Found", "no"};
                const std::string answer = head + "\r\nContent-Length: " + std::to_string(body.size()) +
                                           "\r\nConnection: close\r\n\r\n" + body;
                send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
                close(client);
            }
        });
    }
    ~LocalServer() {
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    LocalServer(const LocalServer &) = delete;
    LocalServer &operator=(const LocalServer &) = delete;
    std::string Address(const std::string &path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> requests_;

private:
    std::map<std::string, std::pair<std::string, std::string>> answers_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

std::string Gzipped(const std::string &data) {
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// guisla-tool import given web addresses: the page fetched through a redirect or compressed, its
// picture fetched from where the page names it (relative to the page), the request as a browser's;
// a missing page and a page without recipe data are named, and nothing of them is written.
TEST_F(GuislaImport, WebAddressesAreFetchedWithTheirPictures) {
    const std::string page = std::string(kPage).replace(
        std::string(kPage).find("https://cocina.example/wp-content/uploads/tarta%20grande.jpg?w=800"),
        std::string("https://cocina.example/wp-content/uploads/tarta%20grande.jpg?w=800").size(), "fotos/tarta.png");
    LocalServer server(
        {{"/antes", {"HTTP/1.1 301 Moved Permanently\r\nLocation: /recetas/tarta", ""}},
         {"/recetas/tarta", {"HTTP/1.1 200 OK\r\nContent-Type: text/html", page}},
         {"/recetas/fotos/tarta.png", {"HTTP/1.1 200 OK\r\nContent-Type: image/png", kPng}},
         {"/comprimida", {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Encoding: gzip", Gzipped(page)}},
         {"/nada", {"HTTP/1.1 200 OK\r\nContent-Type: text/html", "<html><p>Hola</p></html>"}}});
    RunResult r =
        Run({"import", StoreArg(), server.Address("/antes"), server.Address("/falta"), server.Address("/nada")});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("clave 1: Tarta de Santiago & m\xC3\xA1s [Reposter\xC3\xAD"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(server.Address("/falta") + ": La p\xC3\xA1gina no existe en el sitio (404)"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(server.Address("/nada") + ": la p\xC3\xA1gina no tiene datos de receta"), std::string::npos)
        << r.err;
    std::vector<std::string> values = Values(1);
    EXPECT_EQ(values[0], "Tarta de Santiago & m\xE1s");
    EXPECT_EQ(values[3], kPng) << "the picture, fetched";
    EXPECT_EQ(values[5], "png");
    ASSERT_GE(server.requests_.size(), 3u);
    EXPECT_EQ(server.requests_[0].rfind("GET /antes HTTP/1.1", 0), 0u) << server.requests_[0];
    EXPECT_NE(server.requests_[0].find("Accept-Language: es"), std::string::npos);
    EXPECT_NE(server.requests_[0].find("User-Agent: Mozilla/5.0"), std::string::npos);
    EXPECT_EQ(server.requests_[2].rfind("GET /recetas/fotos/tarta.png", 0), 0u) << server.requests_[2];

    r = Run({"import", StoreArg(), server.Address("/comprimida"), "--prueba"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("clave 2 (prueba): Tarta de Santiago & m\xC3\xA1s"), std::string::npos) << r.out;
    // Its picture is named relative to this page, where the server has none.
    EXPECT_NE(
        r.out.find("sin imagen: la imagen " + server.Address("/fotos/tarta.png") + ": La p\xC3\xA1gina no existe"),
        std::string::npos)
        << r.out;
}
#endif

TEST(GuislaImportText, Cp1252CharactersComeBackExactlyAndOthersAreTransliteratedOrReported) {
    std::string every;
    for (int b = 1; b < 256; ++b) {
        every.push_back(static_cast<char>(b));
    }
    Cp1252Report report;
    // All but the soft hyphen (AD), which only says where a word may break: dropped, as the other
    // invisible formatting characters are.
    std::string withoutSoftHyphen = every;
    withoutSoftHyphen.erase(withoutSoftHyphen.find('\xAD'), 1);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(every), report), withoutSoftHyphen);
    EXPECT_TRUE(report.transliterated.empty());
    EXPECT_TRUE(report.lost.empty());

    const std::string text = "1\xE2\x85\x93 taza \xE2\x80\x91 \xEF\xAC\x81no\xE2\x80\x89"
                             "g \xC5\x82"
                             "y\xC5\xBC"
                             "ka \xE2\x80\x8B\xF0\x9F\x8D\x85 \xFF\xE2\x85\x93";
    EXPECT_EQ(Utf8ToCp1252(text, report), "1 1/3 taza - fino g lyzka ? ?1/3");
    EXPECT_EQ(report.transliterated.size(), 6u); // ⅓ ‑ ﬁ thin space ł ż, the second ⅓ not again
    EXPECT_EQ(report.lost, (std::vector<std::string>{"\xF0\x9F\x8D\x85", "\xEF\xBF\xBD"}));
    Cp1252Report fresh;
    // A ring above used as a degree sign, separators of lines, invisible formatting characters.
    EXPECT_EQ(Utf8ToCp1252("375\xCB\x9A"
                           "F\xE2\x80\xA8sal\xE2\x81\xA3\xE2\x80\x8Ey az\xC2\xAD\xC3\xBA"
                           "car",
                           fresh),
              "375\xB0"
              "F\r\nsaly az\xFA"
              "car");
}

// The category of recipes as real pages give them (titles, labels and ingredients taken from
// pages in six languages): the kind of dish named anywhere beats a main ingredient, which beats a
// course; the word that ends an English name or opens a Romance one says what the dish is; diet
// and meal labels never decide; the ingredients decide only when nothing else does.
TEST(GuislaImportCategory, RealRecipesFindTheirCategory) {
    FillCategoryCatalogue();
    struct Case {
        std::string name;
        std::vector<std::string> categories, keywords, ingredients;
        int number;
        std::string word, where;
    };
    const std::vector<Case> cases = {
        {"Sopa de pollo con fideos", {"Main Course"}, {}, {"1 pollo"}, 8, "Sopa", "el nombre"},
        {"Chicken Tortilla Soup", {"Dinner"}, {"chicken"}, {}, 8, "Soup", "el nombre"},
        {"Burger Sauce Recipe", {"Condiment", "Dinner"}, {"animal fries sauce"}, {}, 6, "Sauce", "el nombre"},
        {"Bacon & Mushroom Smothered Chicken", {"Main Course"}, {"bacon"}, {}, 24, "Chicken", "el nombre"},
        {"Pignons de poulet \xC3\xA0 la cr\xC3\xA8me",
         {"Plat principal"},
         {"cr\xC3\xA8me"},
         {},
         24,
         "poulet",
         "el nombre"},
        {"Tarte aux fraises facile et rapide", {"Dessert"}, {"p\xC3\xA2te sabl\xC3\xA9"}, {}, 27, "Tarte", "el nombre"},
        {"Klassisches Rindergulasch ganz einfach", {}, {}, {}, 22, "Rindergulasch", "el nombre"},
        {"Kikertsuppe med eple og karri", {}, {}, {}, 8, "Kikertsuppe", "el nombre"},
        {"Gnocchi mit Zuckerschoten in Parmesansauce", {"Vegetarisch"}, {}, {}, 13, "Gnocchi", "el nombre"},
        {"Bolo de chocolate simples", {"Bolos"}, {}, {}, 27, "Bolo", "el nombre"},
        {"Crema pasticcera Bimby", {}, {}, {}, 19, "Crema pasticcera", "el nombre"},
        {"Cottage pie", {"Secondi Piatti"}, {"Dal mondo", "Senza uova"}, {}, 22, "Cottage pie", "el nombre"},
        {"Arroz a banda", {"Arroces y cereales"}, {}, {}, 11, "Arroces y cereales", "recipeCategory"},
        {"Carbonara de la abuela", {"Recetas de pasta"}, {}, {}, 13, "pasta", "recipeCategory"},
        {"Porra antequerana",
         {"sopa fr\xC3\xAD"
          "a"},
         {},
         {},
         8,
         "sopa fr\xC3\xAD"
         "a",
         "recipeCategory"},
        // Labels of diet and course that once sent sweets to the vegetables and muffins to the starters.
        {"Matcha Energy Balls", {"Snack", "Vegan"}, {"vegan", "healthy"}, {}, 27, "Energy Balls", "el nombre"},
        {"Maple Donuts", {"Snack"}, {}, {}, 29, "Donuts", "el nombre"},
        {"Steel Cut Oats", {"Breakfast"}, {"vegan", "vegetarian"}, {}, 27, "Oats", "el nombre"},
        {"Grandma's favourite", {"Dessert"}, {"vegan"}, {"2 eggs", "1 cup milk"}, 27, "Dessert", "recipeCategory"},
        // Nothing but the ingredients: the main ones, not the stock they are cooked in.
        {"Sunday dinner",
         {"Main Course"},
         {},
         {"2 lb chicken thighs", "1 onion", "2 cups beef stock"},
         24,
         "chicken",
         "los ingredientes"},
        {"Air fryer polenta chips", {}, {}, {"3 cups chicken or vegetable stock", "1 cup instant polenta"}, 0, "", ""},
        {"Lekker!", {"Dinner"}, {}, {"200 g bloem", "Zout"}, 0, "", ""},
        {"Veganer Kaiserschmarrn",
         {},
         {},
         {"200 g Mehl", "50 g Zucker", "300 ml Hafermilch"},
         27,
         "Mehl",
         "los ingredientes"},
    };
    for (const Case &c : cases) {
        FoundRecipe recipe;
        recipe.name = c.name;
        recipe.categories = c.categories;
        recipe.keywords = c.keywords;
        recipe.ingredients = c.ingredients;
        const CategoryChoice choice = ChooseCategory(recipe);
        EXPECT_EQ(choice.number, c.number) << c.name << ": " << choice.word << " in " << choice.where;
        EXPECT_EQ(choice.word, c.word) << c.name;
        EXPECT_EQ(choice.where, c.where) << c.name;
    }
}

// The JSON-LD of real pages as they write it (shapes taken from pages of several sites): wrapped in
// CDATA and comment markers, a comma before a closing brace, a line break written raw inside a
// text, a ";" after the object and a byte order mark, property and type names in another case;
// a block that still fails named by its number, line and column.
TEST(GuislaImportSource, JsonLdAsRealPagesWriteIt) {
    const std::string block = "{\"@context\":\"https://schema.org\",\"@type\":\"recipe\",\"name\":\"Gazpacho\","
                              "\"recipeIngredient\":[\"tomate\",\"pepino\",],"
                              "\"RecipeInstructions\":[{\"@type\":\"HowToStep\",\"text\":\"Lavar.\nTriturar.\"}],}";
    const std::string page = "<html><script type=\"application/ld+json\">\n\t// <![CDATA[\n" + block +
                             "\n// ]]>\n</script><script type=\"application/ld+json\">\xEF\xBB\xBF<!--\n" + block +
                             ";\n--></script><script type=\"application/ld+json\">{\"@type\":\"Recipe\",\n"
                             "\"name\": \"Roto\" \"x\"}</script></html>";
    const SourceRead read = ReadRecipeSource(page, true);
    ASSERT_EQ(read.problem, SourceProblem::None);
    ASSERT_EQ(read.recipes.size(), 1u) << "the same recipe twice is read once";
    EXPECT_EQ(read.duplicatesIgnored, 1);
    EXPECT_EQ(read.recipes[0].name, "Gazpacho");
    EXPECT_EQ(read.recipes[0].ingredients, (std::vector<std::string>{"tomate", "pepino"}));
    EXPECT_EQ(read.recipes[0].steps, (std::vector<std::string>{"Lavar.", "Triturar."}));
    EXPECT_EQ(read.unreadableBlocks, 1);
    ASSERT_EQ(read.blockProblems.size(), 1u);
    // Where the parser stops: the end of the text that cannot follow ("x").
    EXPECT_EQ(read.blockProblems[0], "bloque 3: l\xC3\xADnea 2, columna 18");
    // A stub beside the complete recipe is left out, not refused.
    const SourceRead withStub = ReadRecipeSource(
        "[{\"@type\":\"Recipe\",\"name\":\"Resumen\"}," + block.substr(0, block.size() - 2) + "}]", false);
    ASSERT_EQ(withStub.recipes.size(), 1u);
    EXPECT_EQ(withStub.recipes[0].name, "Gazpacho");
    EXPECT_EQ(withStub.stubsIgnored, 1);
}

TEST(GuislaImportSource, ShapesOfJsonLdAndPages) {
    // Old "ingredients", HowToStep names without text, nested lists, numbers as names.
    SourceRead read = ReadRecipeSource(R"({"@type":"http://schema.org/Recipe","name":42,"ingredients":["a","b"],
        "recipeInstructions":[[{"@type":"HowToStep","name":"Uno"}],{"@type":"ItemList","itemListElement":["Dos"]}]})",
                                       false);
    ASSERT_EQ(read.problem, SourceProblem::None);
    ASSERT_EQ(read.recipes.size(), 1u);
    EXPECT_EQ(read.recipes[0].name, "42");
    EXPECT_EQ(read.recipes[0].ingredients, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read.recipes[0].steps, (std::vector<std::string>{"Uno", "Dos"}));
    // Step titles: kept as a line of their own when they say something, dropped when they are only
    // a number or "Step N" in some language, or the step's own text cut short.
    read = ReadRecipeSource(R"({"@type":"Recipe","name":"x","recipeInstructions":[
        {"@type":"HowToStep","name":"Make the marinade","text":"Mix."},
        {"@type":"HowToStep","name":"Step 2","text":"Rest."},
        {"@type":"HowToStep","name":"Preheat the oven to...","text":"Preheat the oven to 180 \u00b0C."},
        {"@type":"HowToStep","name":"Paso 3:","text":"Servir."},
        {"@type":"HowToStep","name":"gazpacho_r step 1","text":"Lavar."},
        {"@type":"HowToStep","name":"\u00c9tape 2","text":"Cuire."},
        {"@type":"HowToStep","name":"4","text":"Fin."}]})",
                            false);
    ASSERT_EQ(read.recipes.size(), 1u);
    EXPECT_EQ(read.recipes[0].steps, (std::vector<std::string>{"Make the marinade", "Mix.", "Rest.",
                                                               "Preheat the oven to 180 \xC2\xB0"
                                                               "C.",
                                                               "Servir.", "Lavar.", "Cuire.", "Fin."}));

    EXPECT_EQ(ReadRecipeSource("{\"@type\":\"Person\"}", false).problem, SourceProblem::NoRecipe);
    EXPECT_EQ(ReadRecipeSource("no", false).problem, SourceProblem::NotJson);
    EXPECT_EQ(ReadRecipeSource("", true).problem, SourceProblem::NoJsonLd);
    // A broken block beside a good one: the good one is read and the broken one counted.
    read = ReadRecipeSource("<script type=\"application/ld+json\">{oops</script>"
                            "<script type=\"Application/LD+JSON; charset=utf-8\">{\"@type\":\"Recipe\",\"name\":\"x\"}"
                            "</script>",
                            true);
    EXPECT_EQ(read.problem, SourceProblem::None);
    EXPECT_EQ(read.unreadableBlocks, 1);
    ASSERT_EQ(read.recipes.size(), 1u);

    EXPECT_EQ(TextLinesOfHtml("<p>Uno &amp; <i>dos</i></p><p>tres<br>cuatro &lt;5&gt;</p>  "),
              (std::vector<std::string>{"Uno & dos", "tres", "cuatro <5>"}));
    EXPECT_EQ(TextLinesOfHtml(" a \r\n\r\n b\n"), (std::vector<std::string>{"a", "b"}));
    // Entities encoded twice, blanks inside lines, and lines that say nothing ("</p>, <p>", bullets).
    EXPECT_EQ(TextLinesOfHtml("<p>Sal &amp;amp; pimienta &amp;lt;al gusto&amp;gt;</p>, <p>aceite \t \xC2\xA0 de "
                              "oliva</p>\n* \n\xE2\x80\xA2\n1\xC2\xBD tazas"),
              (std::vector<std::string>{"Sal & pimienta <al gusto>", "aceite de oliva", "1\xC2\xBD tazas"}));
    // Markup escaped inside the JSON-LD, notes wrapped in parentheses twice, a blank before a comma.
    EXPECT_EQ(TextLinesOfHtml("&lt;p&gt;Cut the chicken.&lt;/p&gt;&lt;p&gt;Marinate &lt;strong&gt;30&lt;/strong&gt; "
                              "min.&lt;/p&gt;"),
              (std::vector<std::string>{"Cut the chicken.", "Marinate 30 min."}));
    EXPECT_EQ(TextLinesOfHtml("1 tsp salt ((optional))\n1 kg pork shoulder ((butt) or belly (Note 1a))\n"
                              "1 carrot , peeled\n(a) (b)"),
              (std::vector<std::string>{"1 tsp salt (optional)", "1 kg pork shoulder (butt) or belly (Note 1a)",
                                        "1 carrot, peeled", "(a) (b)"}));
    EXPECT_TRUE(LooksLikeHtml("x.HTM", "{"));
    EXPECT_TRUE(LooksLikeHtml("x", "\xEF\xBB\xBF  <html>"));
    EXPECT_FALSE(LooksLikeHtml("x.json", " [ ]"));
}

// The fuzz target's seeds and the corpus grown by scripts/fuzz, through the target's own check.
TEST(GuislaImportSource, EveryCommittedFuzzInputPassesTheTargetsCheck) {
    const std::filesystem::path fuzz = (std::filesystem::path(GUISLA_TEST_DATA_DIR) / ".." / "fuzz").lexically_normal();
    int inputs = 0;
    for (const auto &folder : {fuzz / "recipe_corpus", fuzz / "grown" / "recipe_source_fuzz"}) {
        if (!std::filesystem::is_directory(folder)) {
            continue;
        }
        for (const auto &entry : std::filesystem::directory_iterator(folder)) {
            const std::vector<uint8_t> data = ReadWholeFile(entry.path());
            EXPECT_EQ(CheckRecipeSourceInput(data.data(), data.size()), "") << entry.path().string();
            ++inputs;
        }
    }
    EXPECT_GE(inputs, 8);
}
