#pragma once
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace testsupport {

// An HTTP server on 127.0.0.1 and a free port, running on its own thread for
// the life of the object. Register handlers on server() before start().
class LoopbackServer {
public:
    LoopbackServer();
    // An HTTPS server with the certificate and private key of these PEM files.
    LoopbackServer(const std::string& certFile, const std::string& keyFile);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *server_; }
    void start();
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>" ("https://" for an HTTPS server)
    std::string base() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    bool tls_ = false;
};

}  // namespace testsupport
