// A small HTTP/1.1 server of the tests' own on 127.0.0.1, with fixed answers, for the journeys and
// benchmarks that bring recipes in from web addresses: the program fetches from it as from a site.
#ifndef GUISLA_TESTS_E2E_TEST_SERVER_H
#define GUISLA_TESTS_E2E_TEST_SERVER_H

// clang-format off
#include <winsock2.h> // before <windows.h>
// clang-format on

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

struct Answer {
    std::string head; // status line and headers after it, without Content-Length and the blank line
    std::string body;
    bool slow = false; // sends 10 bytes of the body, then nothing until the server stops
};

// Serves one connection at a time on a port of its own; a path it does not know gets a 404.
class TestServer {
public:
    explicit TestServer(std::map<std::string, Answer> answers);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    std::wstring Address(const std::string &path) const;
    // The request line and headers of every request so far, in order.
    std::vector<std::string> Requests();

private:
    void Serve();

    std::map<std::string, Answer> answers_;
    SOCKET listener_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

// The data as a gzip member of stored deflate blocks (valid gzip, nothing compressed).
std::string Gzip(const std::string &data);

} // namespace e2e

#endif
