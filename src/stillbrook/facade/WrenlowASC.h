#pragma once
// The values of the facade's App Store Connect operations.
#include <memory>
#include <optional>
#include <string>

#include "stillbrook/asc/ASCRecords.h"
#include "stillbrook/db/StoredRecords.h"
#include "stillbrook/facade/publishing/PublishWork.h"

namespace stillbrook {

struct PublishWork::ASCAppOfAccount {
    ASCAccount account;
    ASCApp app;
};

struct PublishWork::NextVersion {
    std::optional<ASCVersion> editable;
    std::string next;
    std::optional<std::string> live;
};

struct PublishWork::LinkedASC {
    std::string id;
    std::shared_ptr<ASCClient> client;
};

// Proves that a PEM text holds a usable P-256 private key by signing a
// throw-away token; throws the signer's error otherwise.
namespace P256Check {
bool validate(const std::string& pem);
}

}  // namespace stillbrook
