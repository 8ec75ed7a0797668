#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/store/HTTP.h"

namespace stillbrook {

namespace {

std::optional<std::string> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return buffer.str();
}

std::string base64Encode(const std::string& bytes) {
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        unsigned v = (s[i] << 16) | (s[i + 1] << 8) | s[i + 2];
        for (int shift : {18, 12, 6, 0}) out += table[(v >> shift) & 63];
    }
    std::size_t rest = bytes.size() - i;
    if (rest) {
        unsigned v = s[i] << 16;
        if (rest == 2) v |= s[i + 1] << 8;
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += rest == 2 ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

std::string AIRunner::runOllama(const std::string& prompt, const std::string& model,
                                const std::vector<std::string>& images, std::stop_token stop) {
    nlohmann::json body = {{"model", model}, {"prompt", prompt}, {"stream", false}, {"format", "json"}};
    if (!images.empty()) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& image : images) {
            if (auto bytes = readBytes(image)) list.push_back(base64Encode(*bytes));
        }
        body["images"] = list;
    }
    HTTPRequest request;
    request.method = "POST";
    request.url = ollamaBase_ + "/api/generate";
    request.headers = {{"Content-Type", "application/json"}};
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    HTTPResponse response;
    try {
        response = transport_->send(request, stop);
    } catch (const TransportError& error) {
        using Code = TransportError::Code;
        if (error.code() == Code::cannotConnectToHost || error.code() == Code::cannotFindHost ||
            error.code() == Code::networkConnectionLost) {
            throw AIError(
                "Ollama is not running (nothing answers at localhost:11434). Start it, or pick another AI "
                "tool in "
                "Settings.");
        }
        throw;
    }
    if (response.status == 404) {
        throw AIError("Ollama does not have the model " + model + ". Pull it with `ollama pull " + model +
                      "` or change the model in Settings.");
    }
    if (response.status == 200) {
        auto value = nlohmann::json::parse(response.body, nullptr, false);
        if (!value.is_discarded() && value.is_object()) {
            if (auto it = value.find("response"); it != value.end() && it->is_string())
                return it->get<std::string>();
        }
    }
    throw AIError("Ollama answered HTTP " + std::to_string(response.status));
}

}  // namespace stillbrook
