// The picture of a recipe brought in, from what its page or file names: a data: URI, a file: URL,
// a path, or a web address whose file a browser saved beside the page. Pages are written by
// strangers: nothing outside the folder of the file that names a picture is ever opened, and no
// address is fetched here.
#pragma once

#include <filesystem>
#include <string>

// A picture found for a recipe: its bytes and the extension to store ("jpg"); or why there is none.
struct ImportPicture {
    bool found = false;
    std::string bytes;
    std::string extension;
    std::string why; // when not found: the reason, in Spanish (UTF-8)
};

// Resolves one picture reference of a recipe read from `source`: a data: URI, a file: URL, a
// local path (relative to the source's folder), or for a page saved complete, a web address whose
// file name is in the page's companion folder NAME_files. Other web addresses are not fetched.
ImportPicture ResolvePicture(const std::string &reference, const std::filesystem::path &source);

// The extension a picture of this media type is stored with ("image/jpeg" -> "jpg", "image/webp"
// -> "webp"); empty for a type that is not an image.
std::string ExtensionForMediaType(const std::string &mediaType);
