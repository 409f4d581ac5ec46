// Text between the store's Windows-1252 and the UTF-8 of pages, files and terminals.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// What a conversion to Windows-1252 had to change.
struct Cp1252Report {
    std::vector<std::string> transliterated; // "⅓ → 1/3", each character once
    std::vector<std::string> lost;           // characters written as "?", each once (UTF-8)
};

// UTF-8 as Windows-1252: every character the code page holds becomes its byte (the five bytes it
// leaves unassigned come back from the control characters of the same number, as Windows converts
// them); others are transliterated (fractions, dashes and spaces, quotes, ligatures, letters with
// marks the code page lacks), and the rest become "?" (also each byte of invalid UTF-8). Characters
// that carry nothing visible (zero-width spaces, the byte order mark) are dropped.
std::string Utf8ToCp1252(const std::string &utf8, Cp1252Report &report);

// The UTF-8 form of Windows-1252 bytes. The five bytes that code page leaves unassigned (81, 8D,
// 8F, 90, 9D) become the control characters of the same number, as Windows converts them.
std::string Cp1252ToUtf8(const std::string &bytes);

// The Unicode code point of one Windows-1252 byte, by the same table.
uint32_t Cp1252CodePoint(unsigned char byte);

// UTF-8 text for a stored value: every control character but tab, carriage return and line feed
// (the other C0 ones, DEL, C1) removed. A NUL would cut a name short on screen but not in the store.
std::string WithoutControlCharacters(const std::string &utf8);

// Whether a C1 control character (U+0080..U+009F, two bytes C2 80..C2 9F) begins at byte i.
bool IsC1ControlAt(const std::string &utf8, size_t i);

// A one-line form of UTF-8 text for the terminal and messages: control characters become blanks.
std::string OneLine(const std::string &utf8);

// Paths from and to UTF-8 text, whatever the system's own encoding of file names.
std::filesystem::path PathFromUtf8(const std::string &utf8);
std::string PathToUtf8(const std::filesystem::path &path);
