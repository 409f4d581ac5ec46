// Reading what was fetched, and finding a recipe's picture on the web.
#include "import/web_recipe.h"

#include "import/code_page.h"
#include "picture/image_header.h"

SourceRead ReadFetchedPage(const Fetched &page) {
    // find_first_not_of treats these bytes as a set, so blanks and any of the UTF-8
    // byte-order-mark bytes, in any order, are skipped.
    const size_t first = page.bytes.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    // Only a body whose first real character is '{' or '[' is read as JSON, e.g. "  [{…}]";
    // anything else, an empty body included, is read as a page.
    const bool json = first != std::string::npos && (page.bytes[first] == '{' || page.bytes[first] == '[');
    return ReadRecipeSource(page.bytes, !json);
}

// The bytes are moved out of `fetched` on success, which is why it is taken by non-const
// reference.
ImportPicture PictureOfFetched(Fetched &fetched) {
    ImportPicture picture;
    if (fetched.outcome != FetchOutcome::Ok || ReadImageHeaderOfBytes(fetched.bytes).format == ImageFormat::Unknown) {
        picture.why = fetched.outcome == FetchOutcome::Ok ? "no es una imagen" : FetchProblemText(fetched);
        return picture;
    }
    picture.found = true;
    picture.bytes = std::move(fetched.bytes);
    // Parameters are cut from the media type: "image/webp; q=1" is looked up as "image/webp"; a
    // type with no known extension falls back to "jpg".
    picture.extension = ExtensionForMediaType(fetched.contentType.substr(0, fetched.contentType.find(';')));
    if (picture.extension.empty()) {
        picture.extension = "jpg";
    }
    return picture;
}

// References are tried in the order the recipe gives them, and the first one that fetches as an
// image wins; addresses that are not http or https, such as data: URIs, are skipped without a
// fetch.
ImportPicture FetchRecipePicture(const FoundRecipe &recipe, const std::string &pageUrl, FetchProgress &progress,
                                 std::string &why) {
    for (const std::string &image : recipe.images) {
        const std::string address = ResolveAddress(image, pageUrl);
        if (address.empty()) {
            continue;
        }
        if (progress.cancel) {
            break;
        }
        // Progress is reset for each attempt so the bar shows the current picture, not the sum of
        // all of them.
        progress.received = 0;
        progress.total = 0;
        Fetched fetched = FetchUrl(address, kMaxPictureBytes, progress);
        ImportPicture picture = PictureOfFetched(fetched);
        if (picture.found) {
            return picture;
        }
        // `why` keeps only the first failure, and only when the caller passed it empty.
        if (why.empty()) {
            why = "la imagen " + OneLine(address) + ": " + picture.why;
        }
    }
    return ImportPicture{};
}
