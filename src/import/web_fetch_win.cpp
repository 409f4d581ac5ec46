// Fetching with WinHTTP: the system's proxy settings and certificate store, synchronous calls on
// the caller's thread, the body read in pieces so that a cancel or the size limit stops it.
#include "import/web_fetch.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>

namespace {

const wchar_t kUserAgent[] =
    L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36";
const wchar_t kHeaders[] = L"Accept: text/html,application/xhtml+xml,application/ld+json,image/avif,image/webp,"
                           L"image/*;q=0.9,*/*;q=0.8\r\nAccept-Language: es-ES,es;q=0.9\r\n"
                           L"Accept-Encoding: gzip, deflate\r\n";
constexpr DWORD kStallMs = 20000;

// Owns one WinHTTP handle; copies are deleted so a handle is never closed twice, and locals are
// destroyed in reverse order: request, then connection, then session.
struct Handle {
    HINTERNET handle = nullptr;
    explicit Handle(HINTERNET h) : handle(h) {}
    ~Handle() {
        if (handle != nullptr) {
            WinHttpCloseHandle(handle);
        }
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
};

std::wstring Wide(const std::string &utf8) {
    // The first call only measures; 0 (an empty or invalid text) yields an empty string.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(length, 0)), L'\0');
    if (length > 0) {
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    }
    return wide;
}

std::string Narrow(const std::wstring &wide) {
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(std::max(length, 0)), '\0');
    if (length > 0) {
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                            nullptr);
    }
    return utf8;
}

// The first query, with no buffer, reports the byte size through ERROR_INSUFFICIENT_BUFFER; any
// other error, such as a missing header, gives an empty text.
std::wstring HeaderText(HINTERNET request, DWORD which) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
        return {};
    }
    // One character more than the reported size leaves room for the terminator WinHTTP writes.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (!WinHttpQueryHeaders(request, which, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                             WINHTTP_NO_HEADER_INDEX)) {
        return {};
    }
    text.resize(size / sizeof(wchar_t));
    return text;
}

FetchOutcome OutcomeOfError(DWORD error) {
    // Only a timeout is TooSlow; a failed name lookup, a refused connection and a failed secure
    // channel all become NoConnection.
    return error == ERROR_WINHTTP_TIMEOUT ? FetchOutcome::TooSlow : FetchOutcome::NoConnection;
}

} // namespace

Fetched FetchUrl(const std::string &url, size_t maxBytes, FetchProgress &progress) {
    Fetched fetched;
    fetched.finalUrl = url;
    if (!IsWebAddress(url)) {
        fetched.outcome = FetchOutcome::NotAnAddress;
        return fetched;
    }
    const std::wstring wideUrl = Wide(url);
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    // A length of -1 with a null pointer asks WinHttpCrackUrl for pointers into wideUrl instead of
    // copies, so host and path are read while wideUrl is still alive.
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wideUrl.c_str(), 0, 0, &parts) || parts.dwHostNameLength == 0) {
        fetched.outcome = FetchOutcome::NotAnAddress;
        return fetched;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                        std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    // The fragment is not sent to a server, so it is cut from what is requested.
    path = path.substr(0, path.find(L'#'));
    if (path.empty()) {
        path = L"/";
    }

    Handle session(
        WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (session.handle == nullptr) {
        return fetched;
    }
    // The resolve, connect, send and receive limits are all 20 s; a read that waits this long
    // fails with a timeout, which becomes TooSlow.
    WinHttpSetTimeouts(session.handle, static_cast<int>(kStallMs), static_cast<int>(kStallMs),
                       static_cast<int>(kStallMs), static_cast<int>(kStallMs));
    DWORD redirects = 5;
    WinHttpSetOption(session.handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof(redirects));
    Handle connection(WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0));
    if (connection.handle == nullptr) {
        return fetched;
    }
    Handle request(WinHttpOpenRequest(connection.handle, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                      WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
    if (request.handle == nullptr) {
        return fetched;
    }
    // A header length of -1 tells WinHTTP the headers end at their terminating null.
    if (!WinHttpSendRequest(request.handle, kHeaders, static_cast<DWORD>(-1), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.handle, nullptr)) {
        fetched.outcome = OutcomeOfError(GetLastError());
        return fetched;
    }
    // A cancel during sending and waiting is only seen here, once the answer has arrived.
    if (progress.cancel) {
        fetched.outcome = FetchOutcome::Cancelled;
        return fetched;
    }
    DWORD status = 0;
    DWORD size = sizeof(status);
    WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    fetched.status = static_cast<int>(status);
    DWORD urlSize = 0;
    // The first query only reports the size of the final address after redirects.
    WinHttpQueryOption(request.handle, WINHTTP_OPTION_URL, nullptr, &urlSize);
    if (urlSize > 0) {
        std::wstring finalUrl(urlSize / sizeof(wchar_t) + 1, L'\0');
        if (WinHttpQueryOption(request.handle, WINHTTP_OPTION_URL, finalUrl.data(), &urlSize)) {
            finalUrl.resize(urlSize / sizeof(wchar_t));
            // Going through c_str stops at the first null, so a terminator counted in urlSize is
            // not copied.
            fetched.finalUrl = Narrow(finalUrl.c_str());
        }
    }
    std::string type = Narrow(HeaderText(request.handle, WINHTTP_QUERY_CONTENT_TYPE));
    std::transform(type.begin(), type.end(), type.begin(),
                   [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    fetched.contentType = type;
    const std::string encoding = Narrow(HeaderText(request.handle, WINHTTP_QUERY_CONTENT_ENCODING));
    const std::wstring length = HeaderText(request.handle, WINHTTP_QUERY_CONTENT_LENGTH);
    // A missing Content-Length gives 0, which FetchProgress reads as unknown.
    const uint64_t declared = length.empty() ? 0 : _wcstoui64(length.c_str(), nullptr, 10);
    progress.total = declared;

    if (status == 401 || status == 403 || status == 429) {
        fetched.outcome = FetchOutcome::Refused;
        return fetched;
    }
    if (status == 404 || status == 410) {
        fetched.outcome = FetchOutcome::NotFound;
        return fetched;
    }
    // A declared size over the limit refuses the body before any of it is read; the loop below
    // still enforces the limit when no size is declared.
    if (declared > maxBytes) {
        fetched.outcome = FetchOutcome::TooLarge;
        return fetched;
    }
    std::string body;
    char buffer[65536];
    for (;;) {
        // Checked before every read, so a cancel takes effect within one 64 KiB read or one read
        // timeout.
        if (progress.cancel) {
            fetched.outcome = FetchOutcome::Cancelled;
            return fetched;
        }
        DWORD got = 0;
        if (!WinHttpReadData(request.handle, buffer, sizeof buffer, &got)) {
            fetched.outcome = OutcomeOfError(GetLastError());
            return fetched;
        }
        // A read of zero bytes is the end of the body.
        if (got == 0) {
            break;
        }
        body.append(buffer, got);
        progress.received = body.size();
        if (body.size() > maxBytes) {
            fetched.outcome = FetchOutcome::TooLarge;
            return fetched;
        }
    }
    if (!InflateBody(body, encoding, maxBytes, fetched.bytes)) {
        fetched.outcome = fetched.bytes.size() > maxBytes ? FetchOutcome::TooLarge : FetchOutcome::ServerError;
        return fetched;
    }
    if (status >= 300 || LooksLikeChallenge(fetched.bytes)) {
        // Same rule as on the libcurl side: 503, or a check page under 300, is Refused, any other
        // status of 300 or more is ServerError, and the body is dropped.
        fetched.outcome = status == 503 || status < 300 ? FetchOutcome::Refused : FetchOutcome::ServerError;
        fetched.bytes.clear();
        return fetched;
    }
    fetched.outcome = FetchOutcome::Ok;
    return fetched;
}
