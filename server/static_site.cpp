// static_site.cpp -- files read once and kept with their gzip and Brotli forms, read again when
// they change
#include "server/static_site.h"

#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "server/digest.h"

namespace fs = std::filesystem;

namespace {

// Only files up to this size are kept in memory; the page's largest is far smaller.
constexpr uintmax_t largestFile = 64u << 20;

// Lowers byte by byte, so the result is as long as `text` and an offset found in one fits the
// other; inlineSources relies on this. The unsigned char parameter matters because std::tolower is
// undefined for negative values, which bytes above 127 can be as plain char.
std::string lowered(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

// Whether a tag's attributes (lower-cased) have `name`.
bool hasAttribute(std::string_view attributes, std::string_view name) {
    for (size_t at = attributes.find(name); at != std::string_view::npos;
         at = attributes.find(name, at + 1)) {
        // A hit counts only as a whole word: in ` data-src="a" src="b"` the first "src" follows a
        // '-' and is passed over, and the second, after a space and before '=', is taken.
        const size_t end = at + name.size();
        const bool startsWord =
            at == 0 || std::isspace(static_cast<unsigned char>(attributes[at - 1]));
        const bool endsWord = end == attributes.size() || attributes[end] == '=' ||
                              std::isspace(static_cast<unsigned char>(attributes[end]));
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

// An element's text as the browser hashes it: the parser has made every line end a line feed.
std::string asParsed(std::string_view text) {
    std::string parsed;
    parsed.reserve(text.size());
    // A CR before an LF is dropped and the LF kept, while a lone CR becomes an LF: "a\r\nb\rc"
    // gives "a\nb\nc". A hash over the raw bytes of a page with CRLF line ends would not match the
    // browser's.
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\r')
            parsed += text[at];
        else if (at + 1 == text.size() || text[at + 1] != '\n')
            parsed += '\n';
    }
    return parsed;
}

// An empty result stands for failure, which smallerBy turns down, so the file then goes out
// unpacked.
std::string gzip(const std::string& bytes) {
    z_stream stream{};
    // 15 asks zlib for its largest window (32 KB), and the added 16 for a gzip header and trailer
    // in place of the zlib ones.
    constexpr int gzipWindow = 15 + 16;
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzipWindow, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    // deflateBound covers the worst case for this stream's settings, so it has to come after
    // deflateInit2, and the one deflate call with Z_FINISH then has room to finish. Any status but
    // Z_STREAM_END means the output is incomplete and is thrown away.
    std::string packed(deflateBound(&stream, uLong(bytes.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = uInt(packed.size());
    const int status = deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return status == Z_STREAM_END ? packed : std::string();
}

// At Brotli's best, which takes a large file most of a second, once for each of its versions.
std::string brotli(const std::string& bytes) {
    // `size` goes into the encoder as the room in `packed` and comes back as the length written,
    // hence the resize afterwards. A bound of 0 means the input is too large for one call.
    size_t size = BrotliEncoderMaxCompressedSize(bytes.size());
    if (size == 0)
        return {};
    std::string packed(size, '\0');
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                               reinterpret_cast<uint8_t*>(packed.data())))
        return {};
    packed.resize(size);
    return packed;
}

// How a file goes out: its Content-Encoding ("" for none) and the bytes sent.
struct Packing {
    std::string_view coding;
    const std::string* body;
};

// Whether `packed` is worth sending in place of `bytes`.
bool smallerBy(const std::string& packed, const std::string& bytes) {
    // The packed form has to save more than a tenth: for 1000 bytes the limit is 900, so 899
    // passes and 900 does not. An empty file never passes, as nothing is smaller than 0.
    return !packed.empty() && packed.size() < bytes.size() * 9 / 10;
}

// Takes the types contentTypeOf gives, whose text types carry a charset, hence the prefix tests.
// PNG, GIF and JPEG are compressed already and are left out; application/octet-stream is in, so
// files with an unknown extension are tried too.
bool worthCompressing(const std::string& type) {
    return type.starts_with("text/") || type.starts_with("application/javascript") ||
           type == "application/json" || type == "application/wasm" ||
           type == "application/manifest+json" || type == "image/svg+xml" ||
           type == "application/octet-stream";
}

// Whether If-None-Match names `tag` (or is "*").
bool matches(std::string_view ifNoneMatch, const std::string& tag) {
    while (!ifNoneMatch.empty()) {
        const size_t comma = ifNoneMatch.find(',');
        std::string_view one = ifNoneMatch.substr(0, comma);
        while (!one.empty() && one.front() == ' ')
            one.remove_prefix(1);
        while (!one.empty() && one.back() == ' ')
            one.remove_suffix(1);
        // The weak mark is dropped before comparing, as If-None-Match uses weak comparison: W/"x"
        // matches "x". The quotes are part of `tag` and must be there in the header as well.
        if (one.starts_with("W/"))
            one.remove_prefix(2);
        if (one == tag || one == "*")
            return true;
        if (comma == std::string_view::npos)
            break;
        ifNoneMatch.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace

std::optional<fs::path> siteFile(const fs::path& root, std::string_view requestPath) {
    if (!requestPath.starts_with("/") || requestPath.find('\0') != std::string_view::npos ||
        requestPath.find('\\') != std::string_view::npos)
        return std::nullopt;
    fs::path relative;
    std::string_view rest = requestPath.substr(1);
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // Refuses "." and ".." along with hidden names, before the file system is touched. Empty
        // parts are skipped below, so "/a//b" names a/b and "/" the root itself.
        if (part.starts_with("."))
            return std::nullopt;
        if (!part.empty())
            relative /= std::string(part);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    std::error_code error;
    // canonical resolves links and fails for a path that does not exist. The check against the
    // root has to work on this resolved path, since a link inside the folder may lead anywhere.
    fs::path file = fs::canonical(root / relative, error);
    if (error)
        return std::nullopt;
    // index.html is resolved again because it may itself be a link; the root check further down
    // then sees where it really leads.
    if (fs::is_directory(file, error))
        file = fs::canonical(file / "index.html", error);
    if (error || !fs::is_regular_file(file, error))
        return std::nullopt;
    // Inside the root: every part of the root leads the file's path.
    auto part = file.begin();
    // Compares whole path parts, not characters: with the root /srv/site, the file /srv/site-old/x
    // fails at the third part, though its text starts with the root's.
    for (const fs::path& rootPart : root) {
        if (part == file.end() || *part != rootPart)
            return std::nullopt;
        ++part;
    }
    return file;
}

std::string contentTypeOf(const fs::path& file) {
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".wasm", "application/wasm"},
        {".json", "application/json"},
        {".webmanifest", "application/manifest+json"},
        {".png", "image/png"},
        {".gif", "image/gif"},
        {".jpg", "image/jpeg"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // The lookup is case-sensitive, so ".PNG" gets the fallback type, as does a file with no
    // extension.
    const auto found = types.find(file.extension().string());
    return found == types.end() ? "application/octet-stream" : found->second;
}

bool acceptsEncoding(std::string_view acceptEncoding, std::string_view coding) {
    while (!acceptEncoding.empty()) {
        const size_t comma = acceptEncoding.find(',');
        std::string_view one = acceptEncoding.substr(0, comma);
        while (!one.empty() && one.front() == ' ')
            one.remove_prefix(1);
        const size_t semicolon = one.find(';');
        std::string_view name = one.substr(0, semicolon);
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        // The first entry that names the coding or is "*" decides, and later ones are not read.
        // "gzip;q=0" gives false, "gzip;q=0.5" and a plain "gzip" give true.
        if (name == coding || name == "*") {
            const std::string_view parameters =
                semicolon == std::string_view::npos ? "" : one.substr(semicolon + 1);
            const size_t q = parameters.find("q=");
            return q == std::string_view::npos ||
                   std::strtod(std::string(parameters.substr(q + 2)).c_str(), nullptr) > 0;
        }
        if (comma == std::string_view::npos)
            break;
        acceptEncoding.remove_prefix(comma + 1);
    }
    return false;
}

// Searches the lowered copy, so tags match in any case, but hashes the text cut from `html` at the
// same offsets, because the hash depends on case. For `<script>a</script>` nameEnd and tagEnd are
// both 7 and end is 9, so the one character at 8 is hashed.
std::vector<std::string> inlineSources(std::string_view html, std::string_view element) {
    const std::string lower = lowered(html);
    const std::string opening = "<" + std::string(element);
    const std::string closing = "</" + std::string(element);
    std::vector<std::string> sources;
    for (size_t at = lower.find(opening); at != std::string::npos; at = lower.find(opening, at)) {
        const size_t nameEnd = at + opening.size();
        const size_t tagEnd = lower.find('>', nameEnd);
        if (tagEnd == std::string::npos)
            break;
        const unsigned char after = static_cast<unsigned char>(lower[nameEnd]);
        if (after != '>' && after != '/' && !std::isspace(after)) {
            at = nameEnd;  // another element's name, such as <scripts>
            continue;
        }
        const size_t end = lower.find(closing, tagEnd + 1);
        if (end == std::string::npos)
            break;
        const std::string_view attributes =
            std::string_view(lower).substr(nameEnd, tagEnd - nameEnd);
        if (!hasAttribute(attributes, "src"))
            sources.push_back("'sha256-" +
                              sha256Base64(asParsed(html.substr(tagEnd + 1, end - tagEnd - 1))) +
                              "'");
        // Going on after the closing tag keeps an opening tag quoted inside a script's text from
        // being taken for another element.
        at = end + closing.size();
    }
    return sources;
}

std::string sitePolicy(std::string_view html) {
    std::string scripts = "'self' 'wasm-unsafe-eval'";
    for (const std::string& source : inlineSources(html, "script"))
        scripts += " " + source;
    std::string styles = "'self'";
    for (const std::string& source : inlineSources(html, "style"))
        styles += " " + source;
    // The page's screenshots and recordings are downloaded as blob: URLs.
    return "default-src 'self'; script-src " + scripts + "; style-src " + styles +
           "; img-src 'self' data: blob:; media-src 'self' blob:; connect-src 'self'; "
           "worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'self'; "
           "form-action 'self'; frame-ancestors 'none'";
}

StaticSite::StaticSite(const std::string& folder) {
    std::error_code error;
    // siteFile compares resolved paths with the root part by part, so the root has to be canonical
    // too; a root given through a link would otherwise match no file.
    root_ = fs::canonical(folder, error);
    if (error || !fs::is_directory(root_))
        throw std::runtime_error("the site folder " + folder + " is not a folder");
}

// Gives the cached entry while the file's time and size stand, else reads, packs and stores it
// anew. Null means the file is too large or could not be opened. Entries are keyed by canonical
// path, so "/" and "/index.html" share one.
std::shared_ptr<const StaticSite::File> StaticSite::load(const fs::path& path) {
    std::error_code error;
    // Time and size are taken before the bytes are read: if the file is changed during the read,
    // the entry keeps the older values and the next request sees the difference.
    const fs::file_time_type modified = fs::last_write_time(path, error);
    const uintmax_t size = fs::file_size(path, error);
    if (error || size > largestFile)
        return nullptr;
    {
        // The lock covers only the map, not the reading and packing, so a slow Brotli run does not
        // hold up requests for other files. Two threads may load the same file at once; the later
        // one's entry stays.
        std::lock_guard lock(mutex_);
        const auto found = files_.find(path);
        if (found != files_.end() && found->second->modified == modified &&
            found->second->size == size)
            return found->second;
    }
    auto file = std::make_shared<File>();
    std::ifstream stream(path, std::ios::binary);
    file->bytes.assign(std::istreambuf_iterator<char>(stream), {});
    if (!stream.good() && !stream.eof())
        return nullptr;
    file->modified = modified;
    file->size = size;
    file->type = contentTypeOf(path);
    // Made from the content, so a file rewritten with the same bytes keeps its tag and browsers'
    // copies stay valid.
    file->tag = "\"" + sha256Hex(file->bytes).substr(0, 32) + "\"";
    if (file->type.starts_with("text/html"))
        file->policy = sitePolicy(file->bytes);
    if (worthCompressing(file->type)) {
        if (std::string packed = gzip(file->bytes); smallerBy(packed, file->bytes))
            file->gzipped = std::move(packed);
        if (std::string packed = brotli(file->bytes); smallerBy(packed, file->bytes))
            file->brotli = std::move(packed);
    }
    // Replacing an entry does not disturb a response still using the old one: that File lives
    // until its last shared_ptr goes.
    std::lock_guard lock(mutex_);
    files_[path] = file;
    return file;
}

void StaticSite::serve(const HttpRequest& request, HttpResponse& response) {
    const std::optional<fs::path> path = siteFile(root_, request.path);
    std::shared_ptr<const File> file = path ? load(*path) : nullptr;
    if (!file) {
        response.status = 404;
        response.setContent("Not found\n", "text/plain; charset=utf-8");
        return;
    }
    // Brotli where the browser takes it (every browser does, over HTTPS and from localhost): a
    // fifth smaller than gzip for the game's code.
    const std::string accepted = request.header("Accept-Encoding");
    // `body` points into `*file`, so a Packing is good only while `file` is held.
    const Packing packing = !file->brotli.empty() && acceptsEncoding(accepted, "br")
                                ? Packing{"br", &file->brotli}
                            : !file->gzipped.empty() && acceptsEncoding(accepted, "gzip")
                                ? Packing{"gzip", &file->gzipped}
                                : Packing{"", &file->bytes};
    // Each packed form needs a tag of its own, as its bytes differ. The closing quote is cut off
    // and put back after the suffix: "abc" becomes "abc-gz" or "abc-br", inside the quotes.
    const std::string tag = packing.coding.empty()
                                ? file->tag
                                : file->tag.substr(0, file->tag.size() - 1) + "-" +
                                      std::string(packing.coding.substr(0, 2)) + "\"";
    response.setHeader("ETag", tag);
    // The page's files keep their names from build to build, so the browser asks each time
    // whether its copy is still the one here (a 304 when it is).
    response.setHeader("Cache-Control", "no-cache");
    response.setHeader("Vary", "Accept-Encoding");
    // The page finds its board here: a response header that its script can read.
    if (file->type.starts_with("text/html"))
        response.setHeader("Server-Timing", "skyward-board;desc=\"/api/\"");
    if (!file->policy.empty()) {
        response.setHeader("Content-Security-Policy", file->policy);
    }
    // Compared with the tag of the form chosen for this request, so a copy held as gzip is not
    // confirmed to a client that now gets Brotli. The headers set above go out with the 304 as
    // well; those that describe the body are set only after it.
    if (matches(request.header("If-None-Match"), tag)) {
        response.status = 304;
        return;
    }
    if (!packing.coding.empty())
        response.setHeader("Content-Encoding", std::string(packing.coding));
    response.setHeader("Content-Type", file->type);
    response.sharedBody = *packing.body;
    // Holds the File for as long as the response does, even if load replaces the map's entry
    // meanwhile.
    response.sharedOwner = file;
}
