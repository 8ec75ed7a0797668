#include "FakeWebApp.h"

#include <nlohmann/json.hpp>

namespace searchadstest {

FakeWebApp::FakeWebApp(const testsupport::LoopbackCertificate& cert) : server(cert.certFile, cert.keyFile) {
    server.server().Post(
        "/cm/api/v2/keywords/popularities", [this](const httplib::Request& req, httplib::Response& res) {
            int n = 0;
            int status = 200;
            {
                std::lock_guard held(lock);
                n = int(requests.size());
                requests.push_back(req);
                if (n < int(script.size())) status = script[n];
            }
            if (before) before(n);
            res.set_header("Set-Cookie", "XSRF-TOKEN-CM=tok" + std::to_string(n + 1) + "; Path=/; Secure");
            res.set_header("Set-Cookie", "renewed=" + std::to_string(n + 1) + "; Path=/");
            if (status == 302) {
                res.status = 302;
                res.set_header("Location", "https://idmsa.apple.com/signin");
                return;
            }
            if (status == 299) {  // an HTML sign-in page with status 200
                res.set_content("<html><body>Sign in</body></html>", "text/html");
                return;
            }
            if (status != 200) {
                res.status = status;
                res.set_content("{}", "application/json");
                return;
            }
            auto body = nlohmann::json::parse(req.body);
            nlohmann::json data = nlohmann::json::array();
            for (const auto& term : body["terms"]) {
                std::string t = term.get<std::string>();
                if (t == "unknown") continue;
                data.push_back({{"name", t}, {"popularity", int(t.size())}});
            }
            res.set_content(nlohmann::json{{"status", "success"}, {"data", data}}.dump(), "application/json");
        });
    server.start();
}

std::vector<httplib::Request> FakeWebApp::seen() {
    std::lock_guard held(lock);
    return requests;
}

void FakeWebApp::reset(std::vector<int> newScript) {
    std::lock_guard held(lock);
    requests.clear();
    script = std::move(newScript);
}

}  // namespace searchadstest
