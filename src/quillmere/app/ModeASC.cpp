/*
 * Prints a sample of what an App Store Connect key can read. ascRead() loads the key file and
 * builds the client, and ascReadOut() runs readOut() and turns an exception into a printed line
 * and status 1. readOut() goes from app to version to localizations, each request using an id from
 * the answer before, and prints as it goes, so lines printed before a failure stay.
 */
#include <algorithm>
#include <memory>
#include <ostream>
#include <sstream>

#include "quillmere/app/CommandModes.h"
#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/asc/KeyFile.h"
#include "stillbrook/model/PlainError.h"
#include "stillbrook/model/TextTools.h"
#include "stillbrook/store/HTTP.h"

namespace quillmere {

namespace {

// The first `limit` items, each formatted, with the separator between them.
template <typename T, typename Format>
std::string listed(const std::vector<T>& items, std::size_t limit, const char* separator, Format format) {
    // With limit 2 and separator ", " the items a, b, c give "a, b"; an empty list gives an empty
    // text.
    std::string text;
    for (std::size_t i = 0; i < std::min(limit, items.size()); ++i) {
        if (i > 0) text += separator;
        text += format(items[i]);
    }
    return text;
}

void readOut(const stillbrook::ASCClient& client, const std::string& wantedApp, std::ostream& out) {
    auto apps = client.apps();
    out << "apps: " << apps.size() << " \u2014 "
        << listed(apps, 12, "; ", [](const auto& app) { return app.name + " [" + app.primaryLocale + "]"; })
        << std::endl;
    // front() below needs at least one app, so an account without apps ends here, still with
    // status 0.
    if (apps.empty()) return;
    auto chosen =
        std::find_if(apps.begin(), apps.end(), [&](const auto& app) { return app.id == wantedApp; });
    // An id that matches no app is not an error: the first app is read instead, and its name on
    // the next line shows which one it was.
    const auto& app = chosen != apps.end() ? *chosen : apps.front();

    auto versions = client.versions(app.id);
    out << app.name << " versions: " << listed(versions, 4, ", ", [](const auto& version) {
        return version.versionString + " " + version.state + (version.editable() ? " (editable)" : "");
    }) << std::endl;
    if (!versions.empty()) {
        auto localizations = client.versionLocalizations(versions.front().id);
        // The type is spelled out for std::min because 6 is an int and size() is not.
        for (std::size_t i = 0; i < std::min<std::size_t>(6, localizations.size()); ++i) {
            std::string keywords = localizations[i].keywords.value_or("");
            // The count is in graphemes, not bytes: an "e" followed by a combining accent counts
            // as one.
            out << "  " << localizations[i].locale << " keywords ("
                << stillbrook::TextTools::graphemeCount(keywords) << "): " << keywords << std::endl;
        }
    }
    auto infos = client.appInfos(app.id);
    if (!infos.empty()) {
        auto localizations = client.appInfoLocalizations(infos.front().id);
        for (std::size_t i = 0; i < std::min<std::size_t>(4, localizations.size()); ++i) {
            out << "  " << localizations[i].locale << " name: " << localizations[i].name.value_or("")
                << " \u00b7 subtitle: " << localizations[i].subtitle.value_or("") << std::endl;
        }
    }
    // Read before the label is printed, so a refusal lands on a line of its own.
    const std::string request = client.ongoingReportRequest(app.id).value_or("none");
    out << "analytics ONGOING request: " << request << std::endl;
}

}  // namespace

int CommandModes::ascReadOut(const stillbrook::ASCClient& client, const std::string& app, std::ostream& out) {
    try {
        readOut(client, app, out);
        return 0;
    } catch (const std::exception& error) {
        // A failed read-out is a failure: status 1, so scripts can tell.
        out << "ASC error: " << stillbrook::PlainError::describe(error) << std::endl;
        return 1;
    }
}

// --asc-read <issuer id> <key id> <key file> [--app <id>]: read-only
// diagnostics of an App Store Connect key.
int CommandModes::ascRead(const StartUp& start) {
    // Needs the flag and its three values in args, since they are read by position from where the
    // flag stands.
    auto at = std::find(start.args.begin(), start.args.end(), "--asc-read");
    const std::string& issuerId = *(at + 1);
    const std::string& keyId = *(at + 2);
    const std::string& keyFile = *(at + 3);
    std::string pem;
    try {
        pem = stillbrook::KeyFile::read(keyFile);
    } catch (const std::exception& error) {
        // An unreadable key file is reported on the error stream before a client exists; failures
        // of the requests themselves go to the output with the rest of the read-out.
        start.err << "ASC error: " << stillbrook::PlainError::describe(error) << std::endl;
        return 1;
    }
    stillbrook::ASCClient client(issuerId, keyId, pem, std::make_shared<stillbrook::CurlTransport>(45),
                                 false);
    return ascReadOut(client, optionValue(start.args, "--app").value_or(""), start.out);
}

}  // namespace quillmere
