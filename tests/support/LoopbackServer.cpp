#include "LoopbackServer.h"

#include <httplib.h>
#include <stdexcept>

namespace testsupport {

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {
    // Every request in a test is bounded: a stuck client never hangs the suite.
    server_->set_read_timeout(10, 0);
    server_->set_write_timeout(10, 0);
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("cannot bind a loopback port");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

void LoopbackServer::stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string LoopbackServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

}  // namespace testsupport
