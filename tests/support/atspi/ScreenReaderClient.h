#pragma once
// What a screen reader hears of this process's window (or another
// process's): the screen_reader program (atspi/ScreenReader.cpp) run as a
// child, reading the application through Qt's AT-SPI bridge and the
// accessibility bus, never through Qt's own accessibility layer. The test's
// event loop runs while it waits, so that the bridge of a window in this
// very process can answer.
#include <QProcess>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ScreenReaderClient {
public:
    // Starts the reader for the application of process `pid` and waits until
    // it found it on the bus (at most 30 seconds); `program` is the built
    // screen_reader.
    ScreenReaderClient(const QString& program, qint64 pid);
    ~ScreenReaderClient();
    // Empty once the reader listens; else why it does not.
    const std::string& error() const { return error_; }
    // Waits until every event the application sent so far has been heard.
    bool sync();
    // Every event heard since the last take, oldest first.
    std::vector<nlohmann::json> takeEvents();
    // The application's showing objects as the reader reads them now.
    std::optional<nlohmann::json> tree();
    // Every application on the bus now, this one too: {"name", "pid"} each.
    std::optional<nlohmann::json> applications();
    // Every window event of another application heard since the last take:
    // {"elsewhere": "window:activate", "application", "pid", "name"}.
    std::vector<nlohmann::json> takeElsewhere();

    // Whether a node of tree() has a state ("selected", "checked", ...).
    static bool has(const nlohmann::json& node, const char* state);
    // Every node under `root` (and itself) for which `match` holds, in
    // reading order.
    static std::vector<const nlohmann::json*> all(const nlohmann::json& root,
                                                  const std::function<bool(const nlohmann::json&)>& match);
    static std::string name(const nlohmann::json& node) { return node.value("name", std::string()); }
    static std::string role(const nlohmann::json& node) { return node.value("role", std::string()); }

private:
    // The next line of the reader's that `wanted` takes, events set aside.
    std::optional<nlohmann::json> await(const std::function<bool(const nlohmann::json&)>& wanted, int ms);

    QProcess reader_;
    QByteArray buffer_;
    std::vector<nlohmann::json> events_;
    std::vector<nlohmann::json> elsewhere_;
    std::string error_;
    int syncs_ = 0;
};

}  // namespace testsupport
