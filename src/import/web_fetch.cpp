// The portable half of fetching: addresses, decoding of compressed bodies, and the messages.
#include "import/web_fetch.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

std::string Lower(std::string text) {
    for (char &c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// Decodes with zlib: windowBits 15 + 32 reads zlib or gzip headers, -15 raw deflate.
bool Inflate(const std::string &encoded, int windowBits, size_t limit, std::string &decoded) {
    // Zero-initialising the stream leaves zalloc, zfree and opaque null, which tells zlib to use
    // its own allocator.
    z_stream stream = {};
    if (inflateInit2(&stream, windowBits) != Z_OK) {
        return false;
    }
    decoded.clear();
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(encoded.data()));
    stream.avail_in = static_cast<uInt>(encoded.size());
    // Output goes through a 64 KiB buffer that is refilled on each turn, and every piece is
    // appended to `decoded`.
    char buffer[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef *>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            break;
        }
        decoded.append(buffer, sizeof buffer - stream.avail_out);
        // Over the limit, Z_MEM_ERROR marks the failure, and the oversized `decoded` is left for
        // callers to tell "too large" from "invalid".
        if (decoded.size() > limit) {
            result = Z_MEM_ERROR;
            break;
        }
        // Z_OK with all input used and room left in the buffer means the body stopped mid-stream;
        // the loop ends instead of asking for more input that will never come.
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            break; // the body ends before its stream does: keep what it gave
        }
    }
    inflateEnd(&stream);
    // A cut-off stream still counts as success when it produced some bytes; an empty result from a
    // cut-off stream is a failure.
    return result == Z_STREAM_END || (result == Z_OK && !decoded.empty());
}

} // namespace

bool IsWebAddress(const std::string &text) {
    const std::string lower = Lower(text.substr(0, 8));
    return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

std::string ResolveAddress(const std::string &reference, const std::string &pageUrl) {
    if (IsWebAddress(reference)) {
        return reference;
    }
    // A ':' before any '/', '?' or '#' marks a scheme of its own: "data:image/png;…" has ':' at 4
    // and '/' at 10, so it is dropped, while "img/a:b.jpg" ('/' at 3, ':' at 5) is kept as
    // relative; with no ':' at all, find gives npos, which is never less.
    if (!IsWebAddress(pageUrl) || reference.empty() || reference.find(':') < reference.find_first_of("/?#")) {
        return {}; // another scheme (data:, file:, javascript:) is not fetched
    }
    const size_t schemeEnd = pageUrl.find("://") + 3;
    if (reference.rfind("//", 0) == 0) {
        return pageUrl.substr(0, schemeEnd - 2) + reference;
    }
    const size_t pathStart = pageUrl.find('/', schemeEnd);
    const std::string origin = pathStart == std::string::npos ? pageUrl : pageUrl.substr(0, pathStart);
    if (reference[0] == '/') {
        return origin + reference;
    }
    std::string path = pathStart == std::string::npos ? "/" : pageUrl.substr(pathStart);
    path = path.substr(0, path.find_first_of("?#"));
    return origin + path.substr(0, path.rfind('/') + 1) + reference;
}

bool InflateBody(const std::string &encoded, const std::string &encoding, size_t limit, std::string &decoded) {
    const std::string kind = Lower(encoding);
    if (kind.find("gzip") != std::string::npos) {
        // 15 + 32 also accepts a zlib header, so a body labelled gzip that is really zlib still
        // decodes.
        return Inflate(encoded, 15 + 32, limit, decoded);
    }
    if (kind.find("deflate") != std::string::npos) {
        // Servers send zlib-wrapped or raw deflate under this name.
        return Inflate(encoded, 15 + 32, limit, decoded) || Inflate(encoded, -15, limit, decoded);
    }
    // Any other encoding, or none, is taken as plain bytes; over the limit, false comes back with
    // `decoded` still longer than `limit`, which callers read as too large.
    decoded = encoded;
    return decoded.size() <= limit;
}

bool LooksLikeChallenge(const std::string &body) {
    // Only the first 16384 bytes are lowered and searched, so a large real page costs little, and
    // a marker far down a page is not seen.
    const std::string start = Lower(body.substr(0, 16384));
    return start.find("<title>just a moment") != std::string::npos ||
           start.find("cf-browser-verification") != std::string::npos ||
           start.find("challenge-platform") != std::string::npos || start.find("captcha-delivery") != std::string::npos;
}

std::string FetchProblemText(const Fetched &fetched) {
    // Ok and Cancelled give an empty text, as does any value outside the enumerators after the
    // switch.
    switch (fetched.outcome) {
    case FetchOutcome::Ok:
        return "";
    case FetchOutcome::NotAnAddress:
        return "Solo se traen direcciones que empiezan por http:// o https://.";
    case FetchOutcome::NoConnection:
        return "No se pudo conectar con el sitio. Comprueba la conexi\xC3\xB3n a internet y la direcci\xC3\xB3n, y "
               "vuelve a intentarlo.";
    case FetchOutcome::Refused:
        return "El sitio no deja traer la p\xC3\xA1gina (respondi\xC3\xB3 " +
               (fetched.status != 0 ? std::to_string(fetched.status) : std::string("con una comprobaci\xC3\xB3n")) +
               "). \xC3\x81"
               "brela en el navegador, gu\xC3\xA1rdala (Ctrl+S) y arrastra o pega aqu\xC3\xAD el fichero.";
    case FetchOutcome::NotFound:
        return "La p\xC3\xA1gina no existe en el sitio (" + std::to_string(fetched.status) +
               "). Comprueba la direcci\xC3\xB3n.";
    case FetchOutcome::ServerError:
        return "El sitio respondi\xC3\xB3 con un error (" + std::to_string(fetched.status) +
               "). Vuelve a intentarlo m\xC3\xA1s tarde.";
    case FetchOutcome::TooLarge:
        return "La p\xC3\xA1gina es demasiado grande para traerla. Gu\xC3\xA1rdala con el navegador (Ctrl+S) y "
               "arrastra o pega aqu\xC3\xAD el fichero.";
    case FetchOutcome::TooSlow:
        return "El sitio dej\xC3\xB3 de responder durante 20 segundos. Vuelve a intentarlo m\xC3\xA1s tarde.";
    case FetchOutcome::Cancelled:
        return "";
    }
    return "";
}
