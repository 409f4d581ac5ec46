// The test server: a listening socket, a thread that answers, and gzip written by hand.
#include "test_server.h"

#include <algorithm>
#include <cstdint>

namespace e2e {

namespace {

// Bitwise CRC-32 for the gzip trailer: 0u - (crc & 1) is all ones when the low bit is set, so the
// polynomial is mixed in only then, without a branch. The start value and the final inversion are
// both all ones.
uint32_t Crc32(const std::string &data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Appends the low `bytes` bytes of `value`, least significant first.
void PutLittle(std::string &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

} // namespace

TestServer::TestServer(std::map<std::string, Answer> answers) : answers_(std::move(answers)) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname reads it back so Address can name it.
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    int length = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 8);
    // The thread starts last, once the socket is listening.
    thread_ = std::thread([this] { Serve(); });
}

TestServer::~TestServer() {
    // stopping_ is set before the listener closes; closing it makes a blocked accept fail so Serve
    // returns, and a slow answer's wait loop sees the flag.
    stopping_ = true;
    closesocket(listener_);
    thread_.join();
    WSACleanup();
}

std::wstring TestServer::Address(const std::string &path) const {
    const std::string text = "http://127.0.0.1:" + std::to_string(port_) + path;
    return std::wstring(text.begin(), text.end());
}

// Returns a copy under the lock, since Serve appends on its own thread.
std::vector<std::string> TestServer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void TestServer::Serve() {
    while (!stopping_) {
        SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) {
            return;
        }
        std::string request;
        char buffer[4096];
        // Reads only until the blank line that ends the headers; a request body is never read.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            request.append(buffer, static_cast<size_t>(got));
        }
        const size_t space = request.find(' ');
        // The path is the text between the first two spaces, so "GET /a?b HTTP/1.1" gives "/a?b",
        // query included.
        const std::string path =
            space == std::string::npos ? "" : request.substr(space + 1, request.find(' ', space + 1) - space - 1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request.substr(0, request.find("\r\n\r\n")));
        }
        const auto found = answers_.find(path);
        const Answer &answer = found != answers_.end() ? found->second : Answer{"HTTP/1.1 404 Not Found", "no", false};
        const std::string head =
            answer.head + "\r\nContent-Length: " + std::to_string(answer.body.size()) + "\r\nConnection: close\r\n\r\n";
        send(client, head.data(), static_cast<int>(head.size()), 0);
        if (answer.slow) {
            // Sends at most 10 body bytes, then holds the connection until the server stops; no
            // other connection is served meanwhile.
            send(client, answer.body.data(), static_cast<int>(std::min<size_t>(10, answer.body.size())), 0);
            while (!stopping_) {
                Sleep(50);
            }
        } else {
            size_t sent = 0;
            while (sent < answer.body.size()) {
                // At most 1 MiB per send; a failed send ends the answer early.
                const int chunk = static_cast<int>(std::min<size_t>(1 << 20, answer.body.size() - sent));
                const int done = send(client, answer.body.data() + sent, chunk, 0);
                if (done <= 0) {
                    break;
                }
                sent += static_cast<size_t>(done);
            }
        }
        // Closing the sending side first lets the client read the end of the data before the
        // socket closes.
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}

std::string Gzip(const std::string &data) {
    // The fixed ten-byte gzip header comes first, then deflate stored blocks of at most 65535
    // bytes each.
    std::string out("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10);
    size_t at = 0;
    // do-while, so empty data still gets one final empty block; 70000 bytes give a 65535-byte
    // block marked not final, then a final one of 4465.
    do {
        const size_t length = std::min<size_t>(65535, data.size() - at);
        out.push_back(at + length == data.size() ? '\x01' : '\x00');
        PutLittle(out, static_cast<uint32_t>(length), 2);
        // Each block's length is followed by its ones' complement, as stored blocks require.
        PutLittle(out, static_cast<uint32_t>(~length & 0xFFFF), 2);
        out.append(data, at, length);
        at += length;
    } while (at < data.size());
    PutLittle(out, Crc32(data), 4);
    // The trailer holds the CRC and the length modulo 2^32.
    PutLittle(out, static_cast<uint32_t>(data.size()), 4);
    return out;
}

} // namespace e2e
