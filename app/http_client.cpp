// http_client.cpp -- libcurl behind one call, with its limits set on every request
#include "app/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace {

// Makes one blocking HTTP request with libcurl and turns the outcome into an answer or a line of
// text. fetchUrl sets up a fresh handle, and curl_easy_perform then calls takeHeader and
// takeBytes, which both write into one Download on fetchUrl's stack. That Download carries the
// size limit in, and the body, the Retry-After value and the too-large mark out. When the transfer
// fails, failureText words the reason from the mark, libcurl's code and its error buffer. An HTTP
// error status such as 404 is no failure here and comes back as an answer.
constexpr long connectTimeoutSeconds = 10;
constexpr long mostRedirects = 3;

// curl_global_init once, before any thread could ask.
struct CurlLibrary {
    CurlLibrary() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlLibrary() { curl_global_cleanup(); }
};

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Download {
    std::string body;
    size_t limit = 0;
    bool tooLarge = false;
    int retryAfterSeconds = 0;
};

size_t takeBytes(char* bytes, size_t size, size_t count, void* user) {
    Download& download = *static_cast<Download*>(user);
    const size_t length = size * count;
    // The limit is inclusive: with a limit of 100 and 90 bytes held, 10 more are taken and 11 are
    // refused. Returning less than was offered makes libcurl abort the transfer.
    if (download.body.size() + length > download.limit) {
        download.tooLarge = true;
        return 0;
    }
    download.body.append(bytes, length);
    return length;
}

// Retry-After in seconds; an HTTP date is taken for none.
size_t takeHeader(char* bytes, size_t size, size_t count, void* user) {
    Download& download = *static_cast<Download*>(user);
    // libcurl does not end the header line with a zero byte, so the length has to come from size *
    // count.
    const std::string line(bytes, size * count);
    constexpr std::string_view name = "retry-after:";
    if (line.size() > name.size()) {
        std::string head = line.substr(0, name.size());
        for (char& letter : head)
            letter = char(std::tolower(static_cast<unsigned char>(letter)));
        if (head == name) {
            const std::string value = line.substr(name.size());
            const size_t digits = value.find_first_of("0123456789");
            // Counts from the first digit to the end of the line, its two line-end characters
            // included: a value of 120 leaves 5 and is taken, while an HTTP date leaves far more
            // than 11 and the field stays 0. Nine digits at most fit before the line end, which a
            // 32-bit int holds.
            if (digits != std::string::npos && value.size() - digits < 12)
                download.retryAfterSeconds = std::atoi(value.c_str() + digits);
        }
    }
    // The full length is returned for ignored lines too, as any other number would abort the
    // transfer.
    return size * count;
}

std::string failureText(const HttpRequest& request, CURLcode code, const Download& download,
                        const char* detail) {
    const std::string where = request.url + ": ";
    // Checked before the code, because a stop by takeBytes arrives here as a general write error.
    if (download.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        return where + "the answer is larger than " + std::to_string(request.answerLimit) +
               " bytes";
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return where + "cannot connect (" + detail + ")";
        case CURLE_COULDNT_RESOLVE_HOST:
            return where + "no such host";
        case CURLE_OPERATION_TIMEDOUT:
            return where + "no answer within " +
                   std::to_string(std::lround(request.timeoutSeconds)) + " s";
        case CURLE_GOT_NOTHING:
            return where + "the server closed the connection without answering";
        case CURLE_PEER_FAILED_VERIFICATION:
            return where + "its certificate is not trusted (" + detail + ")";
        case CURLE_UNSUPPORTED_PROTOCOL:
            return where + "only http and https addresses are asked";
        case CURLE_URL_MALFORMAT:
            return where + "not a URL";
        default:
            // An empty buffer means libcurl gave no detail, so its standard text for the code is
            // used.
            return where + (*detail ? detail : curl_easy_strerror(code));
    }
}

void setLimits(CURL* handle, const HttpRequest& request) {
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is held to the same two schemes, so a server cannot send the request on to a
    // local file.
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, mostRedirects);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(request.timeoutSeconds * 1000));
    // Stops early when the server announces the size; an answer of unannounced size is caught by
    // takeBytes as it comes in.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.answerLimit));
    // Keeps libcurl from using signals for its timeouts, which does not go with several threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_USERAGENT, "skyward");
}

}  // namespace

Result<HttpAnswer> fetchUrl(const HttpRequest& request) {
    static CurlLibrary library;
    const std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle)
        return Failure{request.url + ": libcurl could not start"};
    Download download;
    download.limit = request.answerLimit;
    char detail[CURL_ERROR_SIZE] = "";
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    setLimits(curl, request);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, takeBytes);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &download);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, takeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &download);
    // Declared outside the branch because libcurl keeps the list's pointer without copying it, so
    // it has to live until the request is done.
    std::unique_ptr<curl_slist, ListDeleter> headers;
    if (request.method == "POST") {
        headers.reset(curl_slist_append(nullptr, "Content-Type: application/octet-stream"));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // The body is not copied either, so request.body must stay unchanged until
        // curl_easy_perform returns. The explicit size below lets it hold zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
    }
    const CURLcode code = curl_easy_perform(curl);
    if (code != CURLE_OK)
        return Failure{failureText(request, code, download, detail)};
    HttpAnswer answer;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    answer.body = std::move(download.body);
    answer.retryAfterSeconds = download.retryAfterSeconds;
    return answer;
}
