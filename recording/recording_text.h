// recording_text.h -- text read from a recording, checked as UTF-8 and made safe to show
#pragma once

#include <string>
#include <string_view>

// Whether `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view text);
// `text` as it may go to a terminal or a page: control characters (C0, DEL, C1), bytes that are
// not UTF-8 and the backslash as \xHH (the backslash as \\); everything else as it is.
std::string shownText(std::string_view text);
