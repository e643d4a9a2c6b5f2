// file_handle.h -- a C stdio file that closes itself when its handle goes
#pragma once

#include <cstdio>
#include <memory>

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Owns an open file, or holds null when fopen failed.
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;
