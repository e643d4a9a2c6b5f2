// file_handle.h -- C stdio files that close themselves, and writing a whole file at once
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "platform/result.h"

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Owns an open file, or holds null when fopen failed.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Writes `path` anew with `write`; the file is flushed and closed before it returns. A
// failure, of the open, of `write` or of the stream, is "path: reason".
Status writeWholeFile(const std::string& path, const std::function<Status(std::FILE*)>& write);
