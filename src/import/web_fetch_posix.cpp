// Fetching with libcurl where there is no WinHTTP (guisla-tool built natively): the same requests,
// limits and outcomes; the proxy from the environment (http_proxy, https_proxy), the system's
// certificate store.
#include "import/web_fetch.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

namespace {

// Used both as the connect timeout and as the time a transfer may stay under one byte per second.
constexpr long kStallSeconds = 20;

struct Transfer {
    std::string body;
    std::string encoding;
    size_t maxBytes = 0;
    FetchProgress *progress = nullptr;
    bool tooLarge = false;
};

// libcurl calls this for each piece of the body; returning anything other than size * count aborts
// the transfer with a write error.
size_t OnBody(char *data, size_t size, size_t count, void *user) {
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    if (transfer->progress->cancel) {
        return 0;
    }
    // The piece is appended before the size test, so the body can pass maxBytes by up to one piece
    // before the transfer stops.
    transfer->body.append(data, bytes);
    transfer->progress->received = transfer->body.size();
    if (transfer->body.size() > transfer->maxBytes) {
        transfer->tooLarge = true;
        return 0;
    }
    return bytes;
}

// Called for every header line of every answer in a redirect chain, including each status line.
size_t OnHeader(char *data, size_t size, size_t count, void *user) {
    auto *transfer = static_cast<Transfer *>(user);
    const std::string line(data, size * count);
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    if (lower.rfind("http/", 0) == 0) {
        transfer->encoding.clear(); // a new answer after a redirect
    } else if (lower.rfind("content-encoding:", 0) == 0) {
        // The value keeps its leading space and trailing CRLF; InflateBody only searches it for
        // "gzip" or "deflate", so they do no harm.
        transfer->encoding = line.substr(17);
    }
    return size * count;
}

// `total` is libcurl's expected download size, 0 when unknown, matching FetchProgress; a nonzero
// return aborts the transfer.
int OnProgress(void *user, curl_off_t total, curl_off_t, curl_off_t, curl_off_t) {
    auto *transfer = static_cast<Transfer *>(user);
    transfer->progress->total = total > 0 ? static_cast<uint64_t>(total) : 0;
    return transfer->progress->cancel ? 1 : 0;
}

} // namespace

Fetched FetchUrl(const std::string &url, size_t maxBytes, FetchProgress &progress) {
    static std::once_flag started;
    // curl_global_init must run once before any handle; call_once also covers several fetch
    // threads starting together.
    std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    Fetched fetched;
    fetched.finalUrl = url;
    if (!IsWebAddress(url)) {
        fetched.outcome = FetchOutcome::NotAnAddress;
        return fetched;
    }
    CURL *curl = curl_easy_init();
    if (curl == nullptr) {
        // A failed handle leaves the default outcome, NoConnection.
        return fetched;
    }
    Transfer transfer;
    transfer.maxBytes = maxBytes;
    transfer.progress = &progress;
    curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, "Accept: text/html,application/xhtml+xml,application/ld+json,image/avif,"
                                         "image/webp,image/*;q=0.9,*/*;q=0.8");
    headers = curl_slist_append(headers, "Accept-Language: es-ES,es;q=0.9");
    headers = curl_slist_append(headers, "Accept-Encoding: gzip, deflate");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Both the first request and any redirect target are restricted to http and https.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT,
                     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 "
                     "(KHTML, like Gecko) Chrome/120.0 Safari/537.36");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kStallSeconds);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    // Keeps libcurl from using signals for its timeouts, which matters when fetches run on worker
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Without this, libcurl never calls OnProgress, so neither `total` nor a cancel would be seen
    // during a stalled read.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    fetched.status = static_cast<int>(status);
    char *finalUrl = nullptr;
    // The strings returned by getinfo belong to the handle, so they are copied before
    // curl_easy_cleanup frees it.
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &finalUrl) == CURLE_OK && finalUrl != nullptr) {
        fetched.finalUrl = finalUrl;
    }
    char *type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
        fetched.contentType = type;
        std::transform(fetched.contentType.begin(), fetched.contentType.end(), fetched.contentType.begin(),
                       [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    // Cancel and size are tested first because both stop the transfer through a callback, which
    // would otherwise be reported as NoConnection.
    if (progress.cancel) {
        fetched.outcome = FetchOutcome::Cancelled;
    } else if (transfer.tooLarge) {
        fetched.outcome = FetchOutcome::TooLarge;
    } else if (result == CURLE_OPERATION_TIMEDOUT) {
        fetched.outcome = FetchOutcome::TooSlow;
    } else if (result != CURLE_OK) {
        fetched.outcome = FetchOutcome::NoConnection;
    } else if (status == 401 || status == 403 || status == 429) {
        fetched.outcome = FetchOutcome::Refused;
    } else if (status == 404 || status == 410) {
        fetched.outcome = FetchOutcome::NotFound;
    } else if (!InflateBody(transfer.body, transfer.encoding, maxBytes, fetched.bytes)) {
        // A decoded body over the limit is TooLarge; any other failure to decode is treated as a
        // server fault.
        fetched.outcome = fetched.bytes.size() > maxBytes ? FetchOutcome::TooLarge : FetchOutcome::ServerError;
    } else if (status >= 300 || LooksLikeChallenge(fetched.bytes)) {
        // 503, or a browser check on an answer under 300, is a refusal; 500 or a 3xx left after
        // five redirects is a server error. The body is dropped so that no one reads the check
        // page as a recipe.
        fetched.outcome = status == 503 || status < 300 ? FetchOutcome::Refused : FetchOutcome::ServerError;
        fetched.bytes.clear();
    } else {
        fetched.outcome = FetchOutcome::Ok;
    }
    return fetched;
}
