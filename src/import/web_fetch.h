// Fetching a recipe page or its picture from the web, only ever for an address the user gave (or
// the picture its page names): the system's proxy settings and certificates, at most 5 redirects,
// gzip and deflate, a browser's User-Agent, Accept-Language es, a limit on the bytes, and the
// fetch given up after 20 s without progress.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

enum class FetchOutcome {
    Ok,
    NotAnAddress, // not an http or https address
    NoConnection, // the name does not resolve, the site does not answer, or the secure channel fails
    Refused,      // 401, 403, 429, or a page that only challenges the browser
    NotFound,     // 404 or 410
    ServerError,  // another status of 400 or more
    TooLarge,     // more bytes than allowed
    TooSlow,      // 20 s without a byte
    Cancelled,
};

// How far a fetch has come, shared with the thread that shows it. `total` is 0 while unknown.
struct FetchProgress {
    std::atomic<uint64_t> received{0};
    std::atomic<uint64_t> total{0};
    std::atomic<bool> cancel{false}; // set by the user: the fetch stops at its next read
};

struct Fetched {
    FetchOutcome outcome = FetchOutcome::NoConnection;
    int status = 0;          // the HTTP status of the last answer
    std::string bytes;       // the body, decoded from gzip or deflate
    std::string finalUrl;    // after redirects
    std::string contentType; // as the server said, lower case
};

inline constexpr size_t kMaxPageBytes = 10u << 20;
inline constexpr size_t kMaxPictureBytes = 50u << 20;

// Fetches one address. Blocks; run it off the user-interface thread. Windows only (WinHTTP).
Fetched FetchUrl(const std::string &url, size_t maxBytes, FetchProgress &progress);

// Whether a text is an http or https address.
bool IsWebAddress(const std::string &text);

// An address a page names (absolute, "//host/x", "/x" or relative) made absolute against the page's
// own; empty when it is not an http or https address then.
std::string ResolveAddress(const std::string &reference, const std::string &pageUrl);

// A body in gzip or deflate (zlib or raw) form decoded, up to `limit` bytes; false when it is not
// valid or would be larger.
bool InflateBody(const std::string &encoded, const std::string &encoding, size_t limit, std::string &decoded);

// A 200 answer that is only a browser check of a site's guard ("Just a moment...", a captcha).
bool LooksLikeChallenge(const std::string &body);

// What went wrong, for the user, in Spanish (UTF-8): what happened and what to do.
std::string FetchProblemText(const Fetched &fetched);
