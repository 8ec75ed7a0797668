#include "stillbrook/platform/UserDefaults.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

#include "stillbrook/platform/Files.h"
#include "stillbrook/platform/Paths.h"

namespace stillbrook::platform {

namespace {

// One line per key: key TAB type TAB value, with tab, line feed and
// backslash written as escapes in keys and texts.
std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::optional<std::string> unescaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return std::nullopt;
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            default:
                return std::nullopt;
        }
    }
    return out;
}

std::optional<UserDefaults::Value> valueOf(std::string_view type, std::string_view text) {
    if (type == "bool") {
        if (text == "true") return UserDefaults::Value(true);
        if (text == "false") return UserDefaults::Value(false);
        return std::nullopt;
    }
    if (type == "int") {
        std::int64_t number = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
        return UserDefaults::Value(number);
    }
    if (type == "text") {
        auto plain = unescaped(text);
        if (!plain) return std::nullopt;
        return UserDefaults::Value(std::move(*plain));
    }
    return std::nullopt;
}

std::string lineOf(const std::string& key, const UserDefaults::Value& value) {
    std::string line = escaped(key);
    if (const bool* flag = std::get_if<bool>(&value)) {
        line += *flag ? "\tbool\ttrue" : "\tbool\tfalse";
    } else if (const std::int64_t* number = std::get_if<std::int64_t>(&value)) {
        line += "\tint\t" + std::to_string(*number);
    } else {
        line += "\ttext\t" + escaped(std::get<std::string>(value));
    }
    return line + '\n';
}

struct FileText {
    std::string text;
    bool overCap = false;
};

// The file's text up to the cap. A longer file is not the program's own: only
// its whole lines within the cap are read, so no value is ever read cut.
FileText readBounded(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    FileText out;
    // Read in small pieces: the file is read at every lookup and is mostly a
    // few hundred bytes, so a buffer of the whole cap cost more than reading.
    char piece[4096];
    while (out.text.size() <= UserDefaults::maxFileBytes) {
        const std::size_t want = std::min(sizeof piece, UserDefaults::maxFileBytes + 1 - out.text.size());
        in.read(piece, static_cast<std::streamsize>(want));
        out.text.append(piece, static_cast<std::size_t>(in.gcount()));
        if (!in) break;
    }
    if (out.text.size() > UserDefaults::maxFileBytes) {
        out.overCap = true;
        auto lastBreak = out.text.rfind('\n', UserDefaults::maxFileBytes - 1);
        out.text.resize(lastBreak == std::string::npos ? 0 : lastBreak + 1);
    }
    return out;
}

}  // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path UserDefaults::standardFile(const std::filesystem::path& home) {
    return configHome(home) / "Tessarine" / "defaults";
}

std::shared_ptr<UserDefaults> UserDefaults::standard() {
    static const std::shared_ptr<UserDefaults> store =
        std::make_shared<UserDefaults>(standardFile(userHome()));
    return store;
}

std::string UserDefaults::encode(const Table& table) {
    std::string text;
    for (const auto& [key, value] : table) text += lineOf(key, value);
    return text;
}

UserDefaults::Table UserDefaults::decode(std::string_view text) {
    Table table;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::size_t first = line.find('\t');
        if (first == std::string_view::npos) continue;
        std::size_t second = line.find('\t', first + 1);
        if (second == std::string_view::npos) continue;
        auto key = unescaped(line.substr(0, first));
        auto value = valueOf(line.substr(first + 1, second - first - 1), line.substr(second + 1));
        if (key && value) table.insert_or_assign(std::move(*key), std::move(*value));
    }
    return table;
}

UserDefaults::Table UserDefaults::current() const {
    return withUnsaved(file_.empty() ? Table{} : decode(readBounded(file_).text));
}

UserDefaults::Table UserDefaults::withUnsaved(Table table) const {
    for (const auto& [key, value] : unsaved_) {
        if (value) {
            table.insert_or_assign(key, *value);
        } else if (auto it = table.find(key); it != table.end()) {
            table.erase(it);
        }
    }
    return table;
}

std::optional<UserDefaults::Value> UserDefaults::object(std::string_view key) const {
    std::lock_guard lock(mutex_);
    Table table = current();
    auto it = table.find(key);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

bool UserDefaults::change(std::string_view key, std::optional<Value> value) {
    std::lock_guard lock(mutex_);
    auto before = unsaved_;
    unsaved_.insert_or_assign(std::string(key), std::move(value));
    // A change that would take the file past the cap is refused: the next
    // read would cut it.
    auto refuse = [&] {
        unsaved_ = std::move(before);
        return false;
    };
    if (file_.empty()) return encode(current()).size() > maxFileBytes ? refuse() : true;
    try {
        makePrivateFolders(file_.parent_path());
        // Other processes of the program write the same file: take turns, and
        // start from what the file holds now.
        FolderLock turn(file_.parent_path());
        FileText now = readBounded(file_);
        // Writing would replace what was not read: keep the change for this
        // process only.
        if (now.overCap) return false;
        std::string text = encode(withUnsaved(decode(now.text)));
        if (text.size() > maxFileBytes) return refuse();
        writeFileAtomically(file_, text);
    } catch (const std::exception&) {
        return false;  // kept in unsaved_, so this process still sees it
    }
    unsaved_.clear();
    return true;
}

bool UserDefaults::set(std::string_view key, Value value) {
    return change(key, std::move(value));
}

bool UserDefaults::remove(std::string_view key) {
    return change(key, std::nullopt);
}

}  // namespace stillbrook::platform
