// The argument checks that run before every tool's handler, and the readers
// handlers use to take typed values out of the arguments.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <limits>

#include "stillbrook/ai/AIRunner.h"
#include "stillbrook/facade/KnownCodes.h"
#include "stillbrook/markets/Markets.h"
#include "stillbrook/mcp/AIOverride.h"
#include "stillbrook/mcp/MCPServer.h"
#include "stillbrook/model/Clock.h"
#include "stillbrook/model/Error.h"
#include "stillbrook/model/TextTools.h"

namespace stillbrook {

namespace {

using nlohmann::json;

bool isMarketKey(const std::string& key) {
    return key == "storefronts" || key == "markets" || key == "countries" || key == "defaultMarkets";
}

// Validates only: the argument keeps the code as it was given.
void market(const std::string& code, const std::string& label) {
    if (!Markets::get(code))
        throw RefusalError(label + ": " + KnownCodes::named(code) +
                           " is not a market code (see markets_list)");
}

// Text that holds a NUL character is refused: what reads the database stops
// at it, so what was stored would not be what the agent sent.
void refuseNUL(const std::string& key, const std::string& text) {
    if (text.find('\0') != std::string::npos)
        throw RefusalError(key + " holds a NUL character, which no text may hold. Nothing was changed.");
}

// Lists and objects inside an argument go no deeper than this.
constexpr int maxNesting = 32;

// Every text anywhere in an argument (the argument itself, an item of a list,
// a member of an object or its name, at any depth) is NUL-free and within
// the longest text argument, whatever the schema says of its type: a handler
// that stores an object stores the texts inside it.
void checkTexts(const std::string& key, const json& value, int depth = 0) {
    if (depth > maxNesting) throw RefusalError(key + " is nested too deeply. Nothing was changed.");
    const auto text = [&](const std::string& t) {
        refuseNUL(key, t);
        if (t.size() > MCPServer::maxTextBytes) throw RefusalError(key + " is too long");
    };
    if (value.is_string()) {
        text(value.get_ref<const std::string&>());
    } else if (value.is_array()) {
        for (const auto& item : value) checkTexts(key, item, depth + 1);
    } else if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            text(name);
            checkTexts(key, member, depth + 1);
        }
    }
}

// Whether the text is a whole number written in decimal, of any size.
bool decimalDigits(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every whole-number argument holds 64 bits; beyond them a number would be
// read as another one (an unsigned 2^63 wraps to a negative id). One beyond
// them is refused with `outOfRange`, the argument's declared range where it
// has one, so the caller never reads a range the argument does not take.
// Without `outOfRange` (a range its work clamps to) every whole number is
// taken, however large: its reader moves it to its nearest end.
void checkWhole(const std::string& key, const json& value, const std::function<RefusalError()>& outOfRange) {
    const auto beyond64Bits = [&] {
        if (outOfRange) throw outOfRange();
    };
    if (value.is_boolean()) throw RefusalError(key + " must be a number, not true or false");
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            beyond64Bits();
        return;
    }
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (std::isfinite(d) && d != std::trunc(d)) throw RefusalError(key + " must be a whole number");
        // 2^63 is the first double beyond the 64-bit range.
        // A number written past the range may round to -2^63 itself, so that
        // value as a double is refused too (written as an integer it is read).
        if (!std::isfinite(d) || d <= -9223372036854775808.0 || d >= 9223372036854775808.0) beyond64Bits();
        return;
    }
    if (value.is_number()) return;
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (MCPServer::wholeNumberText(text)) return;
        if (decimalDigits(text)) {
            beyond64Bits();
            return;
        }
    }
    throw RefusalError(key + " must be a number");
}

// The refusal of a number outside the range an argument declares, or
// outside 64 bits when it declares none.
RefusalError rangeRefusal(const std::string& key, std::optional<std::int64_t> low,
                          std::optional<std::int64_t> high) {
    if (!low && !high)
        return RefusalError(key +
                            " is out of range: it must be a whole number from -9223372036854775808 to "
                            "9223372036854775807.");
    const std::string range = low && high ? "from " + std::to_string(*low) + " to " + std::to_string(*high)
                              : low       ? "of at least " + std::to_string(*low)
                                          : "of at most " + std::to_string(*high);
    return RefusalError(key + " is out of range: it must be a whole number " + range +
                        ". Nothing was changed.");
}

// A whole number within 64 bits and within the range its schema declares
// (minimum, maximum): one outside it is refused with the range, never moved
// to its nearest end without a word, and one past 64 bits is refused with
// the declared range too. A range marked as one its work clamps to takes
// every whole number, of any size.
void checkInteger(const std::string& key, const json& value, const json& schema) {
    if (MCPServer::isClamped(schema)) return checkWhole(key, value, nullptr);
    const auto bound = [&](const char* name) -> std::optional<std::int64_t> {
        auto it = schema.find(name);
        if (it == schema.end() || !it->is_number_integer()) return std::nullopt;
        return it->get<std::int64_t>();
    };
    const auto low = bound("minimum");
    const auto high = bound("maximum");
    const auto outOfRange = [&] { return rangeRefusal(key, low, high); };
    checkWhole(key, value, outOfRange);
    if (!low && !high) return;
    const std::int64_t n = MCPServer::appId(json{{key, value}}, key);
    if ((low && n < *low) || (high && n > *high)) throw outOfRange();
}

void checkString(const std::string& key, const json& value, const json& schema) {
    if (!value.is_string()) throw RefusalError(key + " must be text");
    const std::string& text = value.get_ref<const std::string&>();
    refuseNUL(key, text);
    if (auto it = schema.find("enum"); it != schema.end() && it->is_array()) {
        std::vector<std::string> allowed;
        bool found = false;
        for (const auto& v : *it) {
            if (!v.is_string()) continue;
            allowed.push_back(v.get<std::string>());
            if (allowed.back() == text) found = true;
        }
        if (!found) throw RefusalError(key + " must be one of: " + TextTools::joined(allowed, ", "));
    }
    // A text that names a row takes its id as whole-number text (a folder
    // id, or a word for none): digits past 64 bits are an id out of range,
    // never the word for none.
    if (MCPServer::rowKind(schema) && decimalDigits(text) && !MCPServer::wholeNumberText(text))
        throw rangeRefusal(key, std::nullopt, std::nullopt);
    if (key == "storefront") market(text, key);
    if (key == "date" && !Clock::isDay(text))
        throw RefusalError("date must be a real day written YYYY-MM-DD");
    if (text.size() > MCPServer::maxTextBytes) throw RefusalError(key + " is too long");
}

void checkArray(const std::string& key, const json& value, const json& schema) {
    if (!value.is_array()) throw RefusalError(key + " must be a list of text");
    const std::size_t bound = MCPServer::textKind(schema) == MCPServer::TextKind::code || isMarketKey(key)
                                  ? MCPServer::maxCodeItems
                                  : MCPServer::maxListItems;
    if (value.size() > bound)
        throw RefusalError(key + " holds " + std::to_string(value.size()) + " items; a list holds at most " +
                           std::to_string(bound) + ". Nothing was changed.");
    for (const auto& item : value) {
        if (!item.is_string()) throw RefusalError(key + " must be a list of text");
        refuseNUL(key, item.get_ref<const std::string&>());
        if (item.get_ref<const std::string&>().size() > MCPServer::maxTextBytes)
            throw RefusalError(key + " is too long");
    }
    if (isMarketKey(key))
        for (const auto& item : value) market(item.get<std::string>(), key);
}

void checkAIEntry(const std::string& key, const std::string& name, const json& value) {
    if (!value.is_string()) throw RefusalError(key + "." + name + " must be text");
    const std::string& text = value.get_ref<const std::string&>();
    if (name == "provider" || key == "aiModel") {
        const std::string& provider = key == "aiModel" ? name : text;
        const auto& known = AIRunner::providers();
        if (std::find(known.begin(), known.end(), provider) == known.end())
            throw RefusalError("AI provider must be one of: " + TextTools::joined(known, ", "));
    }
    if (key == "aiModel" || name == "model") {
        if (!text.empty() && !AIRunner::validModel(text))
            throw RefusalError("The model name \"" + TextTools::nameInSentence(text, 40) +
                               "\" is not one Tessarine can pass on");
    }
}

void checkObject(const std::string& key, const json& value) {
    if (!value.is_object()) throw RefusalError(key + " must be an object");
    if (key == "terms") {
        for (const auto& [code, phrase] : value.items()) {
            market(code, "terms");
            if (!phrase.is_string()) throw RefusalError("terms values must be text");
            refuseNUL("terms", phrase.get_ref<const std::string&>());
        }
    } else if (key == "aiModel" || key == "ai") {
        for (const auto& [name, entry] : value.items()) checkAIEntry(key, name, entry);
    }
}

}  // namespace

std::optional<std::int64_t> MCPServer::wholeNumberText(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    // Accumulate as a negative number so that the lowest value fits.
    std::int64_t value = 0;
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        int digit = c - '0';
        if (value < (lowest + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == lowest) return std::nullopt;
        value = -value;
    }
    return value;
}

MCPServer::Args MCPServer::checked(const Args& args, const MCPTool& tool) {
    for (const auto& [key, value] : args.items()) {
        auto schemaIt = tool.properties.find(key);
        if (schemaIt == tool.properties.end() || value.is_null()) continue;
        const json& schema = schemaIt->second;
        auto typeIt = schema.find("type");
        if (typeIt == schema.end() || !typeIt->is_string()) continue;
        checkTexts(key, value);
        const std::string& type = typeIt->get_ref<const std::string&>();
        if (type == "integer")
            checkInteger(key, value, schema);
        else if (type == "boolean") {
            if (!value.is_boolean()) throw RefusalError(key + " must be true or false");
        } else if (type == "string")
            checkString(key, value, schema);
        else if (type == "array")
            checkArray(key, value, schema);
        else if (type == "object")
            checkObject(key, value);
    }
    return args;
}

std::int64_t MCPServer::appId(const Args& args, const std::string& key) {
    if (args.is_object()) {
        if (auto it = args.find(key); it != args.end()) {
            const json& v = *it;
            // An unsigned number counts as an integer too: it is tested
            // first, so that one past the 64-bit range is not wrapped.
            if (v.is_number_unsigned()) {
                auto u = v.get<std::uint64_t>();
                if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                    return static_cast<std::int64_t>(u);
            } else if (v.is_number_integer()) {
                return v.get<std::int64_t>();
            } else if (v.is_number_float()) {
                double d = v.get<double>();
                // 2^63 is the first double beyond the 64-bit range.
                if (d == std::trunc(d) && d > -9223372036854775808.0 && d < 9223372036854775808.0)
                    return static_cast<std::int64_t>(d);
            } else if (v.is_string()) {
                if (auto n = wholeNumberText(v.get_ref<const std::string&>())) return *n;
            }
        }
    }
    throw RefusalError(key + " must be a number");
}

ListingFields MCPServer::fields(const Args& args) {
    static const json empty = json::object();
    const json* f = &empty;
    if (args.is_object())
        if (auto it = args.find("fields"); it != args.end() && it->is_object()) f = &*it;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = f->find(key);
        if (it == f->end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    ListingFields out;
    out.name = text("name").value_or("");
    out.subtitle = text("subtitle").value_or("");
    out.keywords = text("keywords").value_or("");
    out.promo = text("promo");
    if (!out.promo) out.promo = text("promotionalText");
    out.description = text("description");
    return out;
}

AIOverride::AIOverride(const nlohmann::json& value) {
    if (!value.is_object()) return;
    if (auto it = value.find("provider"); it != value.end() && it->is_string())
        provider = it->get<std::string>();
    if (auto it = value.find("model"); it != value.end() && it->is_string()) model = it->get<std::string>();
}

std::optional<nlohmann::json> AIOverride::dict() const {
    if (!provider && !model) return std::nullopt;
    nlohmann::json out = nlohmann::json::object();
    if (provider) out["provider"] = *provider;
    if (model) out["model"] = *model;
    return out;
}

}  // namespace stillbrook
