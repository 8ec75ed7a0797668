#pragma once
// The ways reading a store can fail that the user can understand and act on,
// each with one fixed sentence (what()).
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "stillbrook/model/Error.h"

namespace stillbrook {

class StoreError : public Error {
public:
    enum class Kind {
        cannotResolve,
        timedOut,
        throttled,
        server,
        http,
        pageChanged,
        budgetSpent,
        offline,
        consentWall
    };

    static StoreError cannotResolve(std::string host);
    static StoreError timedOut(std::string host);
    static StoreError throttled(std::string host, int status);
    static StoreError server(std::string host, int status);
    static StoreError http(std::string host, int status);
    // `what`: the answer its reader failed to read, e.g. "App Store app page".
    static StoreError pageChanged(std::string what);
    static StoreError budgetSpent(int calls);
    static StoreError offline();
    static StoreError consentWall();

    Kind kind() const { return kind_; }
    const std::string& host() const { return host_; }  // the first four kinds and http
    int status() const { return status_; }             // throttled, server, http
    const std::string& page() const { return page_; }  // pageChanged
    int calls() const { return calls_; }               // budgetSpent

    // Same case and same associated values.
    bool operator==(const StoreError& other) const;

    // The user sentence (same as what()).
    std::string description() const { return what(); }
    // True for cannotResolve and offline.
    bool isConnectivity() const;

    // A host name (or any text) to the plain name of its service.
    static std::string name(std::string_view text);
    // A transport failure (or a StoreError) to a StoreError; absent otherwise.
    static std::optional<StoreError> from(const std::exception& error, const std::string& host);

private:
    StoreError(Kind kind, std::string host, int status, std::string page, int calls);
    static std::string sentence(Kind kind, const std::string& host, int status, const std::string& page,
                                int calls);

    Kind kind_;
    std::string host_;
    int status_ = 0;
    std::string page_;
    int calls_ = 0;
};

}  // namespace stillbrook
