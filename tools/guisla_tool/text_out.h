// Text for the tool's output: the store's Windows-1252 bytes as UTF-8, and the escapes that HTML
// needs. Everything the tool prints or writes is UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <streambuf>
#include <string>

#include "import/code_page.h"

// Line breaks of stored texts (CR LF, or a lone CR) as single LF characters.
std::string NormaliseLineBreaks(const std::string &text);

// UTF-8 text made safe between HTML tags and inside attribute values: & < > " ' escaped; control
// characters other than tab and line feed, which HTML does not allow, become U+FFFD.
std::string HtmlEscape(const std::string &utf8);

// What the tool prints, made unable to steer a terminal: every control character but tab, line
// feed and carriage return (the other C0 ones, DEL, and C1 ones as UTF-8 writes them) becomes "?".
// Names, addresses and file names come from pages written by strangers.
class TerminalSafeBuffer : public std::streambuf {
public:
    explicit TerminalSafeBuffer(std::streambuf *target) : target_(target) {}
    ~TerminalSafeBuffer() override { FlushPending(); }
    TerminalSafeBuffer(const TerminalSafeBuffer &) = delete;
    TerminalSafeBuffer &operator=(const TerminalSafeBuffer &) = delete;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    bool FlushPending();
    std::streambuf *target_;
    bool pendingC2_ = false; // a 0xC2 byte that may begin a C1 control character
};
