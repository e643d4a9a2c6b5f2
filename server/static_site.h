// static_site.h -- the page's folder served as it is: the right types, Brotli or gzip where
// the client takes it, validators for the browser's cache, a policy that allows the page's own
// inline code and no other, nothing from outside the folder
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http_server.h"

// The file under `root` (a canonical folder) that the decoded request path names: a folder
// gives its index.html. Nothing when the path leads outside the folder (through "..", or a
// link that points out), names a hidden entry, or is not a regular file.
std::optional<std::filesystem::path> siteFile(const std::filesystem::path& root,
                                              std::string_view requestPath);
// The Content-Type for a file, by its extension.
std::string contentTypeOf(const std::filesystem::path& file);
// Whether an Accept-Encoding header takes `coding` ("gzip", "br").
bool acceptsEncoding(std::string_view acceptEncoding, std::string_view coding);
// The hash sources ('sha256-...') of the inline elements named `element` ("script" or
// "style") in an HTML page, in their order: a script with a src is not inline.
std::vector<std::string> inlineSources(std::string_view html, std::string_view element);
// The Content-Security-Policy the site is served under: its own scripts, styles and
// WebAssembly, and those inline in `html` (none for any file but a page).
std::string sitePolicy(std::string_view html);

class StaticSite {
  public:
    // Throws std::runtime_error when `folder` is not a folder.
    explicit StaticSite(const std::string& folder);

    // Answers a GET or HEAD for a path outside the API.
    void serve(const HttpRequest& request, HttpResponse& response);

  private:
    struct File {
        std::filesystem::file_time_type modified;
        uintmax_t size = 0;
        std::string type;
        std::string bytes;
        std::string gzipped;  // empty when gzip does not make it smaller
        std::string brotli;   // empty when Brotli does not make it smaller
        std::string tag;      // of the bytes; the packed bytes' tags add "-gz" or "-br"
        std::string policy;   // a page's, which allows its inline elements; empty for others
    };

    std::shared_ptr<const File> load(const std::filesystem::path& path);

    std::filesystem::path root_;
    std::mutex mutex_;
    std::map<std::filesystem::path, std::shared_ptr<const File>> files_;
};
