// source_place.h -- where in the program's source an operation was called from
#pragma once

// The file, line and function of a call, filled in at the caller when `here()` is a default
// argument. `function` is the plain name, without parameters or class.
struct SourcePlace {
    const char* file = "";
    unsigned line = 0;
    const char* function = "";

    static constexpr SourcePlace here(const char* file = __builtin_FILE(),
                                      unsigned line = __builtin_LINE(),
                                      const char* function = __builtin_FUNCTION()) {
        return {file, line, function};
    }
};
