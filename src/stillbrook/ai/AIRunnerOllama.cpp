/*
 * Sends a prompt to Ollama's HTTP interface in one blocking request and returns the model's text,
 * or throws an AIError worded for the user. Streaming is off, so the reply is a single JSON object
 * whose "response" string is the answer.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/ai/AIText.h"
#include "stillbrook/model/JSON.h"
#include "stillbrook/store/HTTP.h"

namespace stillbrook {

std::string AIRunner::runOllama(const std::string& prompt, const std::string& model,
                                const std::vector<std::string>& images, std::stop_token stop) {
    // "format" asks the model to write JSON; that text is returned as a string and is not parsed
    // here.
    nlohmann::json body = {{"model", model}, {"prompt", prompt}, {"stream", false}, {"format", "json"}};
    if (!images.empty()) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& image : images) {
            // Unreadable images are skipped, so the list can be shorter than images, or empty.
            if (auto bytes = AIText::readFile(image)) list.push_back(AIText::base64(*bytes));
        }
        body["images"] = list;
    }
    HTTPRequest request;
    request.method = "POST";
    request.url = ollamaBase_ + "/api/generate";
    request.headers = {{"Content-Type", "application/json"}};
    // Invalid UTF-8 in the prompt is replaced; the default handler would throw.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    HTTPResponse response;
    try {
        response = transport_->send(request, stop);
    } catch (const TransportError& error) {
        using Code = TransportError::Code;
        // These three codes mean no server answered. Other transport errors pass on unchanged.
        if (error.code() == Code::cannotConnectToHost || error.code() == Code::cannotFindHost ||
            error.code() == Code::networkConnectionLost) {
            throw AIError(
                "Ollama is not running (nothing answers at localhost:11434). Start it, or pick another AI "
                "tool in "
                "Settings.");
        }
        throw;
    }
    // Ollama answers 404 when the named model has not been pulled.
    if (response.status == 404) {
        throw AIError("Ollama does not have the model " + model + ". Pull it with `ollama pull " + model +
                      "` or change the model in Settings.");
    }
    if (response.status == 200) {
        auto value = JSON::parseOutside(response.body).value_or(nlohmann::json::value_t::discarded);
        if (!value.is_discarded() && value.is_object()) {
            // A reply without a string here falls through to the error below, which then reads
            // "Ollama answered HTTP 200".
            if (auto it = value.find("response"); it != value.end() && it->is_string())
                return it->get<std::string>();
        }
    }
    throw AIError("Ollama answered HTTP " + std::to_string(response.status));
}

}  // namespace stillbrook
