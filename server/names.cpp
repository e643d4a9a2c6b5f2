// names.cpp -- a name trimmed, then checked character by character
#include "server/names.h"

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool allowed(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '.' || c == '-' || c == '_';
}

}  // namespace

std::optional<std::string> boardName(std::string_view raw) {
    while (!raw.empty() && blank(raw.front()))
        raw.remove_prefix(1);
    while (!raw.empty() && blank(raw.back()))
        raw.remove_suffix(1);
    if (raw.empty() || raw.size() > longestName)
        return std::nullopt;
    for (char c : raw) {
        if (!allowed(c))
            return std::nullopt;
    }
    return std::string(raw);
}
