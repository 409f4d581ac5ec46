// Windows-1252 to UTF-8 by a table of its 32 bytes that differ from Latin-1, and UTF-8 into
// Windows-1252 with transliteration.
#include "import/code_page.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// Code points of the bytes 80..9F; the unassigned ones keep their own number.
const uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

void AppendUtf8(std::string &out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// Replacements, as Windows-1252 bytes, for characters the code page lacks.
struct Replacement {
    uint32_t codePoint;
    const char *bytes;
};
const Replacement kReplacements[] = {
    // Fractions (½ ¼ ¾ are in the code page).
    {0x2150, "1/7"},
    {0x2151, "1/9"},
    {0x2152, "1/10"},
    {0x2153, "1/3"},
    {0x2154, "2/3"},
    {0x2155, "1/5"},
    {0x2156, "2/5"},
    {0x2157, "3/5"},
    {0x2158, "4/5"},
    {0x2159, "1/6"},
    {0x215A, "5/6"},
    {0x215B, "1/8"},
    {0x215C, "3/8"},
    {0x215D, "5/8"},
    {0x215E, "7/8"},
    {0x2189, "0/3"},
    {0x2044, "/"},
    {0x2215, "/"},
    // Dashes, quotes and primes (– — ‘ ’ “ ” are in the code page).
    {0x2010, "-"},
    {0x2011, "-"},
    {0x2012, "-"},
    {0x2015, "\x97"},
    {0x2043, "-"},
    {0x2212, "-"},
    {0x201B, "'"},
    {0x201F, "\""},
    {0x2032, "'"},
    {0x2033, "\""},
    {0x2035, "'"},
    {0x02B9, "'"},
    {0x02BC, "'"},
    // Spaces.
    {0x2000, " "},
    {0x2001, " "},
    {0x2002, " "},
    {0x2003, " "},
    {0x2004, " "},
    {0x2005, " "},
    {0x2006, " "},
    {0x2007, " "},
    {0x2008, " "},
    {0x2009, " "},
    {0x200A, " "},
    {0x202F, " "},
    {0x205F, " "},
    {0x3000, " "},
    // Ligatures.
    {0xFB00, "ff"},
    {0xFB01, "fi"},
    {0xFB02, "fl"},
    {0xFB03, "ffi"},
    {0xFB04, "ffl"},
    {0xFB05, "st"},
    {0xFB06, "st"},
    {0x0132, "IJ"},
    {0x0133, "ij"},
    // Letters with marks outside Latin-1 that Spanish and English recipes meet most.
    {0x0218, "S"},
    {0x0219, "s"},
    {0x021A, "T"},
    {0x021B, "t"},
    // Signs.
    {0x2024, "."},
    {0x2025, ".."},
    {0x2027, "\xB7"},
    {0x02DA, "\xB0"}, // a ring above written as a degree sign: 375˚F
    {0x2218, "\xB0"},
    {0x2028, "\r\n"}, // line and paragraph separators
    {0x2029, "\r\n"},
    {0x2190, "<-"},
    {0x2192, "->"},
    {0x2103, "\xB0"
             "C"},
    {0x2109, "\xB0"
             "F"},
    {0x2116, "N\xBA"},
    {0x2248, "~"},
    {0x2264, "<="},
    {0x2265, ">="},
    {0x2715, "x"},
    {0x2716, "x"},
    {0x25CF, "\x95"},
    {0x25E6, "\x95"},
};

// Latin Extended-A (U+0100..U+017F) without its marks; '\0' where the code page has the letter or
// the table above gives it.
const char kLatinExtendedA[] = "AaAaAaCcCcCcCcDd"
                               "DdEeEeEeEeEeGgGg"
                               "GgGgHhHhIiIiIiIi"
                               "Ii\0\0JjKkkLlLlLlL"
                               "lLlNnNnNnnNnOoOo"
                               "Oo\0\0RrRrRrSsSsSs"
                               "\0\0TtTtTtUuUuUuUu"
                               "UuUuWwYy\0ZzZz\0\0s";

// Characters that only steer how text is laid out or broken (Unicode's general category Cf: the
// soft hyphen, zero-width and invisible characters, direction marks, tags), taken as a class.
bool Dropped(uint32_t c) {
    static const struct {
        uint32_t first, last;
    } kFormat[] = {{0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},  {0x06DD, 0x06DD},   {0x070F, 0x070F},
                   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},  {0x202A, 0x202E},   {0x2060, 0x2064},
                   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},  {0x110BD, 0x110BD}, {0x1BCA0, 0x1BCA3},
                   {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F}};
    return std::any_of(std::begin(kFormat), std::end(kFormat),
                       [c](const auto &range) { return c >= range.first && c <= range.last; });
}

bool IsFraction(uint32_t c) {
    return (c >= 0x2150 && c <= 0x215E) || c == 0x2189;
}

// Decodes one UTF-8 character at `i`; false (and one byte consumed) for an invalid sequence.
bool NextCodePoint(const std::string &s, size_t &i, uint32_t &c) {
    const auto byte = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    size_t length = 0;
    uint32_t minimum = 0;
    if (b0 < 0x80) {
        c = b0;
        ++i;
        return true;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
        minimum = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        minimum = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return false;
    }
    if (i + length > s.size()) {
        ++i;
        return false;
    }
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return false;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++i;
        return false;
    }
    i += length;
    return true;
}

void NoteOnce(std::vector<std::string> &list, const std::string &entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) {
        list.push_back(entry);
    }
}

const std::map<uint32_t, char> &HighBytes() {
    static const std::map<uint32_t, char> table = [] {
        std::map<uint32_t, char> bytes;
        for (unsigned b = 0x80; b <= 0x9F; ++b) {
            bytes[Cp1252CodePoint(static_cast<unsigned char>(b))] = static_cast<char>(b);
        }
        return bytes;
    }();
    return table;
}

} // namespace

std::string Utf8ToCp1252(const std::string &utf8, Cp1252Report &report) {
    std::string out;
    out.reserve(utf8.size());
    const std::map<uint32_t, char> &high = HighBytes();
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t start = i;
        uint32_t c = 0;
        if (!NextCodePoint(utf8, i, c)) {
            out.push_back('?');
            NoteOnce(report.lost, "\xEF\xBF\xBD");
            continue;
        }
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF && !Dropped(c))) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        if (auto it = high.find(c); it != high.end()) {
            out.push_back(it->second);
            continue;
        }
        if (Dropped(c)) {
            continue;
        }
        std::string replacement;
        for (const Replacement &r : kReplacements) {
            if (r.codePoint == c) {
                replacement = r.bytes;
                break;
            }
        }
        if (replacement.empty() && c >= 0x100 && c <= 0x17F && kLatinExtendedA[c - 0x100] != '\0') {
            replacement = std::string(1, kLatinExtendedA[c - 0x100]);
        }
        const std::string original = utf8.substr(start, i - start);
        if (replacement.empty()) {
            out.push_back('?');
            NoteOnce(report.lost, original);
            continue;
        }
        if (IsFraction(c) && !out.empty() && out.back() >= '0' && out.back() <= '9') {
            out.push_back(' '); // 1⅓ is one and a third, not 11/3
        }
        out += replacement;
        NoteOnce(report.transliterated, original + " \xE2\x86\x92 " + Cp1252ToUtf8(replacement));
    }
    return out;
}

uint32_t Cp1252CodePoint(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : byte;
}

std::string Cp1252ToUtf8(const std::string &bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        AppendUtf8(out, Cp1252CodePoint(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string WithoutControlCharacters(const std::string &utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if ((byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F) {
            continue;
        }
        if (IsC1ControlAt(utf8, i)) {
            ++i;
            continue;
        }
        out.push_back(utf8[i]);
    }
    return out;
}

// The C1 control characters U+0080..U+009F, which the table above yields for the unassigned
// bytes, are two bytes C2 80..C2 9F in UTF-8.
bool IsC1ControlAt(const std::string &utf8, size_t i) {
    return static_cast<unsigned char>(utf8[i]) == 0xC2 && i + 1 < utf8.size() &&
           static_cast<unsigned char>(utf8[i + 1]) >= 0x80 && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
}

std::string OneLine(const std::string &utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (static_cast<unsigned char>(utf8[i]) < 0x20 || utf8[i] == 0x7F) {
            out.push_back(' ');
        } else if (IsC1ControlAt(utf8, i)) {
            out.push_back(' ');
            ++i;
        } else {
            out.push_back(utf8[i]);
        }
    }
    return out;
}

std::filesystem::path PathFromUtf8(const std::string &utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path &path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
