// recording_text.cpp -- UTF-8 checked code point by code point, control characters escaped
#include "recording/recording_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// Decodes UTF-8 one code point at a time, and both public functions rest on that one decoder.
// codePointAt gives a value and its byte length, or length 0 for a malformed sequence; isUtf8
// stops at the first such result, while shownText escapes the byte and carries on. The offset
// passed must lie inside the text, since the lead byte is read unchecked.
struct CodePoint {
    uint32_t value = 0;
    size_t length = 0;  // 0: not a well-formed sequence
};

// The code point that starts at `at`.
CodePoint codePointAt(std::string_view text, size_t at) {
    const auto lead = uint8_t(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    size_t more = 0;
    uint32_t lowest = 0;
    uint32_t value = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards only values past U+10FFFF, so none
    // of them counts as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1, lowest = 0x80, value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2, lowest = 0x800, value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3, lowest = 0x10000, value = lead & 0x07;
    } else {
        return {};
    }
    if (text.size() - at <= more)
        return {};
    // E2 82 AC starts with value 2, which grows to 0x82 and then 0x20AC; that is at least 0x800,
    // so it comes back with length 3.
    for (size_t next = 1; next <= more; ++next) {
        const auto byte = uint8_t(text[at + next]);
        if ((byte & 0xC0) != 0x80)
            return {};
        value = value << 6 | (byte & 0x3F);
    }
    if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {};
    return {value, more + 1};
}

bool isControl(uint32_t value) {
    return value < 0x20 || (value >= 0x7F && value <= 0x9F);
}

void putEscaped(std::string& out, uint8_t byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", unsigned(byte));
    out += text;
}

}  // namespace

bool isUtf8(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const CodePoint point = codePointAt(text, at);
        if (point.length == 0)
            return false;
        at += point.length;
    }
    return true;
}

std::string shownText(std::string_view text) {
    std::string shown;
    for (size_t at = 0; at < text.size();) {
        const CodePoint point = codePointAt(text, at);
        // A malformed sequence is consumed one byte at a time, so decoding resumes at the very
        // next byte; a control character is escaped whole, U+0085 becoming \xc2\x85.
        if (point.length == 0 || isControl(point.value)) {
            for (size_t byte = 0; byte < std::max<size_t>(point.length, 1); ++byte)
                putEscaped(shown, uint8_t(text[at + byte]));
            at += std::max<size_t>(point.length, 1);
        } else if (point.value == '\\') {
            // Doubling keeps a backslash in the text distinct from one that starts an escape.
            shown += "\\\\";
            ++at;
        } else {
            shown.append(text.substr(at, point.length));
            at += point.length;
        }
    }
    return shown;
}
