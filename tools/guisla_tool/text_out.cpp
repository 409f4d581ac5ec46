// Windows-1252 to UTF-8 by a table of its 32 bytes that differ from Latin-1, and the escapes.
#include "guisla_tool/text_out.h"

#include <cstdint>

// A CR followed by LF counts as one break and a lone CR as another, so "a\r\nb\rc" becomes
// "a\nb\nc"; lone LF bytes are copied unchanged.
std::string NormaliseLineBreaks(const std::string &text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::string HtmlEscape(const std::string &utf8) {
    std::string out;
    // Room for one escape per eight input bytes is set aside up front; a longer result simply
    // grows the string.
    out.reserve(utf8.size() + utf8.size() / 8);
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            // The cast matters where char is signed: UTF-8 bytes at or above 0x80 would be
            // negative and would otherwise pass the < 0x20 test.
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F) {
                out += "\xEF\xBF\xBD";
            } else if (IsC1ControlAt(utf8, i)) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.push_back(c);
            }
        }
    }
    return out;
}

// Writes a held 0xC2 to the target; true when none was held or the write succeeded.
bool TerminalSafeBuffer::FlushPending() {
    if (!pendingC2_) {
        return true;
    }
    pendingC2_ = false;
    return target_->sputc(static_cast<char>(0xC2)) != traits_type::eof();
}

// No put area is ever set, so each byte the stream writes arrives here one at a time. A 0xC2 is
// held until the next byte: 0xC2 0x85 becomes a single "?", while 0xC2 0xA9 is passed on as both
// bytes. Other C0 controls and DEL become "?". Returns c on success and eof when the target
// refuses a byte.
TerminalSafeBuffer::int_type TerminalSafeBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return FlushPending() ? traits_type::not_eof(c) : traits_type::eof();
    }
    const auto byte = static_cast<unsigned char>(traits_type::to_char_type(c));
    if (pendingC2_) {
        pendingC2_ = false;
        if (byte >= 0x80 && byte <= 0x9F) {
            return target_->sputc('?') == traits_type::eof() ? traits_type::eof() : c;
        }
        if (target_->sputc(static_cast<char>(0xC2)) == traits_type::eof()) {
            return traits_type::eof();
        }
    }
    if (byte == 0xC2) {
        pendingC2_ = true;
        return c;
    }
    const bool control = (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7F;
    return target_->sputc(control ? '?' : static_cast<char>(byte)) == traits_type::eof() ? traits_type::eof() : c;
}

// Succeeds only when a held 0xC2 could be written and the target then synced.
int TerminalSafeBuffer::sync() {
    return FlushPending() && target_->pubsync() == 0 ? 0 : -1;
}
