// The listing reads and writes of the App Store Connect client.
#include "stillbrook/asc/ASCClient.h"
#include "stillbrook/model/JSONMembers.h"
#include "stillbrook/store/HTTP.h"

namespace stillbrook {

namespace {

// The attribute as text when it is a string.
std::optional<std::string> text(const nlohmann::json& attributes, const char* key) {
    return JSON::stringMember(attributes, key);
}

// The empty string stands for a missing id. Passed on to a method that puts it in a path, it is
// refused by segment() before any request goes out.
std::string idOf(const nlohmann::json& resource) {
    auto it = resource.find("id");
    return it != resource.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Missing texts get defaults, while a missing sku stays absent, so callers can tell that none was
// sent.
ASCApp readApp(const nlohmann::json& resource) {
    const auto a = ASCClient::attrs(resource);
    return {idOf(resource), text(a, "name").value_or(""), text(a, "bundleId").value_or(""),
            text(a, "primaryLocale").value_or("en-US"), text(a, "sku")};
}

ASCVersion readVersion(const nlohmann::json& resource) {
    const auto a = ASCClient::attrs(resource);
    // Two attributes can carry the state, and appVersionState wins. With only appStoreState
    // "READY_FOR_SALE" present, that value is used; with neither, the state is "".
    auto state = text(a, "appVersionState");
    if (!state) state = text(a, "appStoreState");
    return {idOf(resource), text(a, "versionString").value_or(""), state.value_or(""),
            text(a, "platform").value_or("IOS"), text(a, "createdDate")};
}

// Texts that were not sent stay absent rather than turning into "", so a missing text can be told
// from an empty one.
ASCLocalization readVersionLocalization(const nlohmann::json& resource) {
    const auto a = ASCClient::attrs(resource);
    ASCLocalization l;
    l.id = idOf(resource);
    l.locale = text(a, "locale").value_or("");
    l.keywords = text(a, "keywords");
    l.description = text(a, "description");
    l.promotionalText = text(a, "promotionalText");
    l.supportUrl = text(a, "supportUrl");
    l.whatsNew = text(a, "whatsNew");
    return l;
}

ASCLocalization readAppInfoLocalization(const nlohmann::json& resource) {
    const auto a = ASCClient::attrs(resource);
    ASCLocalization l;
    l.id = idOf(resource);
    l.locale = text(a, "locale").value_or("");
    l.name = text(a, "name");
    l.subtitle = text(a, "subtitle");
    l.privacyPolicyUrl = text(a, "privacyPolicyUrl");
    return l;
}

// The element type is whatever read returns for a JSON value; decltype only inspects the call and
// never runs it. One record comes out per resource, in the order of the answer.
template <typename Read>
auto readAll(const nlohmann::json& response, Read read) {
    std::vector<decltype(read(response))> out;
    for (const auto& resource : ASCClient::items(response)) out.push_back(read(resource));
    return out;
}

// An absent, null or non-string link means the last page has been reached, which is what ends the
// loop in apps().
std::optional<std::string> nextLink(const nlohmann::json& response) {
    auto links = response.find("links");
    if (links == response.end() || !links->is_object()) return std::nullopt;
    auto next = links->find("next");
    if (next == links->end() || !next->is_string()) return std::nullopt;
    return next->get<std::string>();
}

nlohmann::json relationship(const char* type, const std::string& id) {
    return {{"data", {{"type", type}, {"id", id}}}};
}

// Starts from an explicit object because a default JSON value is null: an empty map must give {}
// in the request, not null.
nlohmann::json plain(const ASCClient::Attributes& attributes) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [name, value] : attributes) out[name] = value;
    return out;
}

// The attributes of a new localization: the locale argument wins over a
// "locale" already in the map.
nlohmann::json withLocale(const ASCClient::Attributes& attributes, const std::string& locale) {
    nlohmann::json out = plain(attributes);
    out["locale"] = locale;
    return out;
}

// The id stands in the body as well as in the address that the patch methods build, so both must
// come from the same argument.
nlohmann::json patchDocument(const char* type, const std::string& id,
                             const ASCClient::Attributes& attributes) {
    return {{"data", {{"type", type}, {"id", id}, {"attributes", plain(attributes)}}}};
}

// The owner is the name of the relationship, such as "appStoreVersion", and link is the object
// made by relationship(), whose type is the plural "appStoreVersions". The two names differ and
// must not be swapped.
nlohmann::json createDocument(const char* type, nlohmann::json attributes, const char* owner,
                              nlohmann::json link) {
    return {{"data",
             {{"type", type},
              {"attributes", std::move(attributes)},
              {"relationships", {{owner, std::move(link)}}}}}};
}

}  // namespace

// Returns every page joined in order, or throws; an error on a later page discards the apps
// already read, so a caller never gets a partial list.
std::vector<ASCApp> ASCClient::apps(std::stop_token stop) const {
    auto page =
        call("GET", "/v1/apps", {{"fields[apps]", "name,bundleId,primaryLocale,sku"}, {"limit", "200"}},
             std::nullopt, stop);
    std::vector<ASCApp> out = readAll(page, readApp);
    // The variable pages counts the pages read so far. After page 1 it is 1, and a next link
    // fetches page 2. After page 100 it is 100, so one more link throws, while a list of exactly
    // 100 pages is returned.
    for (int pages = 1; auto next = nextLink(page); ++pages) {
        if (pages >= maxPages)
            throw HTTPError(0, "App Store Connect kept sending more pages of apps; nothing was read.");
        // The link is an absolute address whose own query says where the next page starts. The
        // query argument must stay empty, since a non-empty one would replace it and lose the
        // position. Going through call() also holds the link to the API's host before a token is
        // sent there.
        page = call("GET", *next, {}, std::nullopt, stop);
        auto more = readAll(page, readApp);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// Asks for iOS versions only and reads a single page of up to 200; a next link in the answer is
// ignored.
std::vector<ASCVersion> ASCClient::versions(const std::string& appId, std::stop_token stop) const {
    return readAll(call("GET", "/v1/apps/" + segment(appId) + "/appStoreVersions",
                        {{"filter[platform]", "IOS"}, {"limit", "200"}}, std::nullopt, stop),
                   readVersion);
}

// Reads one page of up to 50 locales, without following a next link.
std::vector<ASCLocalization> ASCClient::versionLocalizations(const std::string& versionId,
                                                             std::stop_token stop) const {
    return readAll(call("GET", "/v1/appStoreVersions/" + segment(versionId) + "/appStoreVersionLocalizations",
                        {{"limit", "50"}}, std::nullopt, stop),
                   readVersionLocalization);
}

std::vector<ASCClient::AppInfo> ASCClient::appInfos(const std::string& appId, std::stop_token stop) const {
    return readAll(call("GET", "/v1/apps/" + segment(appId) + "/appInfos", {}, std::nullopt, stop),
                   [](const nlohmann::json& resource) {
                       const auto a = attrs(resource);
                       // The order of preference is the reverse in kind of readVersion(): here
                       // appStoreState comes first and state is the fallback. If neither is a
                       // string, the state is "".
                       auto state = text(a, "appStoreState");
                       if (!state) state = text(a, "state");
                       return AppInfo{idOf(resource), state.value_or("")};
                   });
}

std::vector<ASCLocalization> ASCClient::appInfoLocalizations(const std::string& appInfoId,
                                                             std::stop_token stop) const {
    return readAll(call("GET", "/v1/appInfos/" + segment(appInfoId) + "/appInfoLocalizations",
                        {{"limit", "50"}}, std::nullopt, stop),
                   readAppInfoLocalization);
}

// Only the id is taken from the answer. The version string is the argument, state and platform are
// filled in as constants, and the creation date stays absent, so read versions() again for what
// the service holds.
ASCVersion ASCClient::createVersion(const std::string& appId, const std::string& versionString,
                                    std::stop_token stop) const {
    nlohmann::json body = {{"data",
                            {{"type", "appStoreVersions"},
                             {"attributes", {{"platform", "IOS"}, {"versionString", versionString}}},
                             {"relationships", {{"app", relationship("apps", appId)}}}}}};
    auto answer = call("POST", "/v1/appStoreVersions", {}, body, stop);
    std::string id;
    // A successful answer without a data object leaves the id empty instead of throwing, although
    // the POST itself was accepted. Callers should check the id before using it for localizations.
    if (auto data = answer.find("data"); data != answer.end() && data->is_object()) id = idOf(*data);
    return {id, versionString, "PREPARE_FOR_SUBMISSION", "IOS", std::nullopt};
}

// The document carries just the attributes in the map, so a caller lists only the texts it wants
// to change. The answer is dropped; failure shows as an exception from call().
void ASCClient::patchVersionLocalization(const std::string& id, const Attributes& attributes,
                                         std::stop_token stop) const {
    call("PATCH", "/v1/appStoreVersionLocalizations/" + segment(id), {},
         patchDocument("appStoreVersionLocalizations", id, attributes), stop);
}

// The version id travels in the body as a relationship, not in the address, so it does not pass
// through segment(). The id of the new localization is not returned; versionLocalizations() has to
// be read to learn it.
void ASCClient::createVersionLocalization(const std::string& versionId, const std::string& locale,
                                          const Attributes& attributes, std::stop_token stop) const {
    call("POST", "/v1/appStoreVersionLocalizations", {},
         createDocument("appStoreVersionLocalizations", withLocale(attributes, locale), "appStoreVersion",
                        relationship("appStoreVersions", versionId)),
         stop);
}

// Works like patchVersionLocalization(), but on the texts of an app info. An id from one kind of
// localization does not belong in the other's address.
void ASCClient::patchAppInfoLocalization(const std::string& id, const Attributes& attributes,
                                         std::stop_token stop) const {
    call("PATCH", "/v1/appInfoLocalizations/" + segment(id), {},
         patchDocument("appInfoLocalizations", id, attributes), stop);
}

// The owner here is the app info, given by its id from appInfos(), not the app's id or a
// version's.
void ASCClient::createAppInfoLocalization(const std::string& appInfoId, const std::string& locale,
                                          const Attributes& attributes, std::stop_token stop) const {
    call("POST", "/v1/appInfoLocalizations", {},
         createDocument("appInfoLocalizations", withLocale(attributes, locale), "appInfo",
                        relationship("appInfos", appInfoId)),
         stop);
}

}  // namespace stillbrook
