// What a page may name as its picture, checked as text before the file system sees it, then read.
#include "import/picture_reference.h"

#include <fstream>
#include <iterator>

#include "import/code_page.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

bool ReadWholeFile(const std::filesystem::path &path, std::string &bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

std::string LowerAscii(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool StartsWithNoCase(const std::string &text, const std::string &prefix) {
    return LowerAscii(text.substr(0, prefix.size())) == prefix;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// %XX escapes of a URL decoded; other bytes kept.
std::string PercentDecoded(const std::string &text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Base64 (standard or URL alphabet, padding and blanks optional); false on any other character.
bool Base64Decoded(const std::string &text, std::string &bytes) {
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') {
            value = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            value = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            value = c - '0' + 52;
        } else if (c == '+' || c == '-') {
            value = 62;
        } else if (c == '/' || c == '_') {
            value = 63;
        } else if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            continue;
        } else {
            return false;
        }
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return true;
}

// The extension for an image media type ("image/jpeg" gives "jpg").

// The text after the last dot of a file name (not of the folders above it); empty without one.
std::string FileNameExtension(const std::filesystem::path &path) {
    const std::string name = PathToUtf8(path.filename());
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// ---- What a page may reference ----
//
// A page is written by a stranger: it may name any file of the user's disk, or a share on another
// machine (asking the system for \\host\share offers the user's credentials to that host). A
// picture is read only from the folder of the file that names it or from its companion folder
// NAME_files, and every text that could reach anything but a plain local file is refused before
// any call of the file system sees it.

// Names Windows gives to devices in every folder, whatever their extension ("nul.jpg").
bool IsDeviceName(std::string component) {
    component = component.substr(0, component.find('.'));
    while (!component.empty() && (component.back() == ' ' || component.back() == '.')) {
        component.pop_back();
    }
    component = LowerAscii(component);
    if (component == "con" || component == "prn" || component == "aux" || component == "nul" || component == "conin$" ||
        component == "conout$" || component == "clock$") {
        return true;
    }
    if (component.size() == 4 && (component.rfind("com", 0) == 0 || component.rfind("lpt", 0) == 0)) {
        return component[3] >= '0' && component[3] <= '9';
    }
    // COM and LPT with a superscript digit (U+00B9, U+00B2, U+00B3 in UTF-8).
    return component.size() == 5 && (component.rfind("com", 0) == 0 || component.rfind("lpt", 0) == 0) &&
           static_cast<unsigned char>(component[3]) == 0xC2 &&
           (static_cast<unsigned char>(component[4]) == 0xB9 || static_cast<unsigned char>(component[4]) == 0xB2 ||
            static_cast<unsigned char>(component[4]) == 0xB3);
}

// Why the text of a path may not be given to the system at all, or "" when it may: a network path
// (\\host\share, //host/x), the raw and device namespaces (\\?\, \\.\), a drive or stream colon
// (C:\x, foto.jpg:secreto), a device name in any folder, control characters.
std::string UnsafePathText(const std::string &text) {
    if (text.size() >= 2 && (text[0] == '/' || text[0] == '\\') && (text[1] == '/' || text[1] == '\\')) {
        return "es una ruta de red o de dispositivo";
    }
    if (text.find(':') != std::string::npos) {
        return "nombra una unidad o un flujo de datos";
    }
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            return "lleva caracteres de control";
        }
    }
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find_first_of("/\\", start);
        const std::string component = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (IsDeviceName(component)) {
            return "nombra un dispositivo";
        }
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return "";
}

// The companion folder of a page saved complete: NAME_files beside NAME.html.
std::filesystem::path CompanionFolder(const std::filesystem::path &page) {
    return page.parent_path() / PathFromUtf8(PathToUtf8(page.stem()) + "_files");
}

// Whether `path` (absolute, normalised) lies where the file `source` may take pictures from: inside
// its folder (its companion folder NAME_files and other folders below included).
bool InAllowedFolder(const std::filesystem::path &path, const std::filesystem::path &source) {
    const std::filesystem::path inside = path.lexically_relative(source.parent_path());
    return !inside.empty() && *inside.begin() != ".." && inside != ".";
}

// Whether the folders and file from `folder` down to `path` (which lies under it) are plain ones:
// no link or junction is followed on Windows, where one may lead to a share; on other systems
// links are resolved and the final path must still be an allowed one.
bool PlainLocalFile(const std::filesystem::path &path, const std::filesystem::path &source) {
    std::error_code error;
#ifdef _WIN32
    std::filesystem::path walked = source.parent_path();
    const std::filesystem::path below = path.lexically_relative(walked);
    for (const std::filesystem::path &part : below) {
        walked /= part;
        // The attributes of the link itself: its target is never reached.
        const DWORD attributes = GetFileAttributesW(walked.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return false;
        }
    }
    return std::filesystem::is_regular_file(path, error);
#else
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error) {
        return false;
    }
    const std::filesystem::path realSource =
        std::filesystem::canonical(source.parent_path(), error) / source.filename();
    return !error && InAllowedFolder(real, realSource) && std::filesystem::is_regular_file(real, error);
#endif
}

// The local file a reference names, if it may be read: `relative` is a path relative to the folder
// of `source`. Empty, with `why` set, otherwise.
std::filesystem::path AllowedPicturePath(const std::string &relative, const std::filesystem::path &source,
                                         std::string &why) {
    const std::string unsafe = UnsafePathText(relative);
    if (!unsafe.empty()) {
        why = unsafe;
        return {};
    }
    const std::filesystem::path reference = PathFromUtf8(relative);
    if (reference.has_root_name() || reference.has_root_directory()) {
        why = "es una ruta absoluta";
        return {};
    }
    std::error_code error;
    const std::filesystem::path absoluteSource = std::filesystem::absolute(source, error).lexically_normal();
    const std::filesystem::path path = (absoluteSource.parent_path() / reference).lexically_normal();
    if (error || !InAllowedFolder(path, absoluteSource)) {
        why = "est\xC3\xA1 fuera de la carpeta de la p\xC3\xA1gina";
        return {};
    }
    if (!PlainLocalFile(path, absoluteSource)) {
        why = "no es un fichero de la carpeta de la p\xC3\xA1gina (no existe, o es un enlace o un dispositivo)";
        return {};
    }
    return path;
}

ImportPicture Refused(const std::string &reference, const std::string &why) {
    ImportPicture picture;
    picture.why = "la imagen " + OneLine(reference) + " " + why + "; no se abre";
    return picture;
}

ImportPicture PictureFromFile(const std::filesystem::path &path, const std::string &shown) {
    ImportPicture picture;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        picture.why = "no se encuentra la imagen " + shown;
        return picture;
    }
    if (!ReadWholeFile(path, picture.bytes)) {
        picture.why = "no se pudo leer la imagen " + shown;
        return picture;
    }
    if (picture.bytes.empty()) {
        picture.why = "la imagen " + shown + " est\xC3\xA1 vac\xC3\xAD" + "a";
        return picture;
    }
    picture.extension = FileNameExtension(path);
    picture.found = true;
    return picture;
}

ImportPicture PictureFromDataUri(const std::string &uri) {
    ImportPicture picture;
    const size_t comma = uri.find(',');
    if (comma == std::string::npos) {
        picture.why = "la imagen data: no tiene datos";
        return picture;
    }
    const std::string header = uri.substr(5, comma - 5); // after "data:"
    const bool base64 = LowerAscii(header).find(";base64") != std::string::npos;
    const std::string mediaType = header.substr(0, header.find(';'));
    const std::string payload = uri.substr(comma + 1);
    if (base64 ? !Base64Decoded(PercentDecoded(payload), picture.bytes)
               : (picture.bytes = PercentDecoded(payload), false)) {
        picture.why = "la imagen data: no es base64 v\xC3\xA1lido";
        picture.bytes.clear();
        return picture;
    }
    if (picture.bytes.empty()) {
        picture.why = "la imagen data: est\xC3\xA1 vac\xC3\xAD" + std::string("a");
        return picture;
    }
    picture.extension = ExtensionForMediaType(mediaType);
    if (picture.extension.empty()) {
        picture.extension = "bin";
    }
    picture.found = true;
    return picture;
}

// A file: URL's path, %-escapes decoded (file:///C:/x gives C:/x, file:/x and file://localhost/x
// give /x); `host` receives a host other than localhost (a share on another machine).
std::string PathOfFileUrl(const std::string &url, std::string &host) {
    std::string rest = url.substr(5);
    if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        const size_t slash = rest.find('/');
        host = PercentDecoded(rest.substr(0, slash));
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        if (LowerAscii(host) == "localhost") {
            host.clear();
        }
    }
    rest = PercentDecoded(rest);
    if (rest.size() >= 3 && rest[0] == '/' && rest[2] == ':') {
        rest = rest.substr(1); // /C:/x
    }
    return rest;
}

// A file: URL, read only when it names a file where a relative path could: its path made relative
// to the folder of `source` (textually, before any file system call) and checked as such.
ImportPicture PictureFromFileUrl(const std::string &url, const std::filesystem::path &source) {
    std::string host;
    const std::string text = PathOfFileUrl(url, host);
    if (!host.empty()) {
        return Refused(url, "est\xC3\xA1 en otra m\xC3\xA1quina");
    }
    // Only the drive's colon may stand in the path; any other is refused as text below.
    const bool drive = text.size() >= 2 && text[1] == ':' &&
                       ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    const std::string unsafe = UnsafePathText(drive ? text.substr(2) : text);
    if (!unsafe.empty() || text.empty()) {
        return Refused(url, unsafe.empty() ? "no nombra un fichero" : unsafe);
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(source, error).lexically_normal().parent_path();
    const std::filesystem::path relative = PathFromUtf8(text).lexically_normal().lexically_relative(folder);
    if (error || relative.empty() || *relative.begin() == "..") {
        return Refused(url, "est\xC3\xA1 fuera de la carpeta de la p\xC3\xA1gina");
    }
    std::string why;
    const std::filesystem::path path = AllowedPicturePath(PathToUtf8(relative), source, why);
    return path.empty() ? Refused(url, why) : PictureFromFile(path, OneLine(url));
}

// A scheme such as http: or ftp: (two letters at least, so that C:\ stays a path).
bool HasUrlScheme(const std::string &reference) {
    const size_t colon = reference.find(':');
    if (colon == std::string::npos || colon < 2) {
        return false;
    }
    for (size_t i = 0; i < colon; ++i) {
        const char c = reference[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) {
            return false;
        }
    }
    return true;
}

ImportPicture PictureFromWebAddress(const std::string &url, const std::filesystem::path &source) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.find_last_of('/');
    const std::string name = PercentDecoded(slash == std::string::npos ? path : path.substr(slash + 1));
    if (!name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
        UnsafePathText(name).empty()) {
        std::string why;
        const std::filesystem::path companion =
            AllowedPicturePath(PathToUtf8(CompanionFolder(source).filename()) + "/" + name, source, why);
        if (!companion.empty()) {
            return PictureFromFile(companion, PathToUtf8(companion));
        }
    }
    ImportPicture picture;
    picture.why = "la imagen es una direcci\xC3\xB3n web (" + OneLine(url) + ") y no est\xC3\xA1 en la carpeta " +
                  PathToUtf8(CompanionFolder(source).filename()) + "; no se descarga nada";
    return picture;
}

} // namespace

ImportPicture ResolvePicture(const std::string &reference, const std::filesystem::path &source) {
    if (StartsWithNoCase(reference, "data:")) {
        return PictureFromDataUri(reference);
    }
    if (StartsWithNoCase(reference, "file:")) {
        return PictureFromFileUrl(reference, source);
    }
    if (reference.rfind("//", 0) != 0 && reference.rfind("\\\\", 0) != 0 && HasUrlScheme(reference)) {
        return PictureFromWebAddress(reference, source);
    }
    // A path relative to the file that names it; a page's references may be %-escaped.
    std::string why;
    std::filesystem::path path = AllowedPicturePath(reference, source, why);
    if (path.empty() && reference.find('%') != std::string::npos) {
        std::string decodedWhy;
        path = AllowedPicturePath(PercentDecoded(reference), source, decodedWhy);
    }
    return path.empty() ? Refused(reference, why) : PictureFromFile(path, OneLine(reference));
}

std::string ExtensionForMediaType(const std::string &mediaType) {
    const std::string type = LowerAscii(mediaType);
    if (type == "image/jpeg" || type == "image/jpg" || type == "image/pjpeg") {
        return "jpg";
    }
    if (type == "image/tiff") {
        return "tif";
    }
    if (type == "image/svg+xml") {
        return "svg";
    }
    if (type.rfind("image/", 0) == 0 && type.size() > 6) {
        std::string subtype = type.substr(6);
        if (subtype.rfind("x-", 0) == 0) {
            subtype = subtype.substr(2);
        }
        if (subtype == "ms-bmp") {
            subtype = "bmp";
        }
        return subtype;
    }
    return "";
}
