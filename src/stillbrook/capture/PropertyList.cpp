/*
 * Turns property list bytes into a tree of PlistValue. The opening bytes choose the route: the
 * binary magic and XML openings go to libplist, everything else to the ASCII reader. On the
 * library route the container count is bounded and binary keys are scanned before libplist parses;
 * its tree is then copied into our own values and freed. A failure anywhere gives up the whole
 * input, so callers never receive a partial tree.
 */
#include "stillbrook/capture/PropertyList.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "stillbrook/model/TextTools.h"

namespace stillbrook {

// Null means either that this value is not a dictionary or that the key is absent. The pointer
// leads into the map itself and is valid only as long as that entry exists.
const PlistValue* PlistValue::member(const std::string& key) const {
    const Dict* d = dict();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

namespace PropertyList {

namespace {

// ---- the old ASCII syntax ----

class ASCIIReader {
public:
    // Keeps a view and not a copy, so the text must outlive the reader. Position, node count and
    // failure flag are never reset, so one reader serves one document.
    explicit ASCIIReader(std::string_view text) : text_(text) {}

    std::optional<PlistValue> document() {
        skipBlank();
        auto value = readValue(0);
        if (!value) return std::nullopt;
        skipBlank();
        // An unclosed block comment moves at_ to the end, which would pass for a fully read text
        // if failed_ were not tested as well.
        if (failed_ || at_ != text_.size()) return std::nullopt;
        return value;
    }

private:
    // A slash is a bare character, so a comment cannot start inside a word: a//b reads as one
    // string of four characters. Anything not listed here has to be quoted.
    static bool bareChar(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
    }

    bool more() const { return at_ < text_.size(); }
    char peek() const { return text_[at_]; }

    // White space and both kinds of comment; an unclosed block comment fails.
    void skipBlank() {
        while (more()) {
            const char c = peek();
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                const auto end = text_.find('\n', at_);
                at_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else if (text_.substr(at_, 2) == "/*") {
                const auto end = text_.find("*/", at_ + 2);
                if (end == std::string_view::npos) {
                    failed_ = true;
                    at_ = text_.size();
                    return;
                }
                at_ = end + 2;
            } else {
                return;
            }
        }
    }

    // Counts values over the whole document, keys excluded. The 200000th value still passes and
    // the next one fails the read.
    bool counted() { return ++nodes_ <= maxNodes; }

    std::optional<PlistValue> readValue(int depth) {
        if (!more() || !counted()) return std::nullopt;
        switch (peek()) {
            case '{':
                // The outermost value has depth 0, so 64 nested containers are accepted and a 65th
                // is refused. This bounds the recursion between readValue, readDict and readArray.
                return depth >= maxDepth ? std::nullopt : readDict(depth + 1);
            case '(':
                return depth >= maxDepth ? std::nullopt : readArray(depth + 1);
            case '"':
            case '\'':
                if (auto s = readQuoted()) return PlistValue{std::move(*s)};
                return std::nullopt;
            case '<':
                // The data is checked and stepped over, but its bytes are dropped.
                return readData() ? std::optional<PlistValue>(PlistValue{PlistValue::Other{}}) : std::nullopt;
            default:
                // Bare words always become strings, so 42 is kept as the text "42".
                if (auto s = readBare()) return PlistValue{std::move(*s)};
                return std::nullopt;
        }
    }

    std::optional<std::string> readKey() {
        if (!more()) return std::nullopt;
        if (peek() == '"' || peek() == '\'') return readQuoted();
        return readBare();
    }

    std::optional<PlistValue> readDict(int depth) {
        ++at_;  // {
        PlistValue::Dict dict;
        for (;;) {
            skipBlank();
            if (!more()) return std::nullopt;
            if (peek() == '}') {
                ++at_;
                return PlistValue{std::move(dict)};
            }
            auto key = readKey();
            if (!key) return std::nullopt;
            skipBlank();
            if (!more() || peek() != '=') return std::nullopt;
            ++at_;
            skipBlank();
            auto value = readValue(depth);
            if (!value) return std::nullopt;
            skipBlank();
            // The semicolon is required after every entry, the last one included.
            if (!more() || peek() != ';') return std::nullopt;
            ++at_;
            // A repeated key replaces the earlier value: { a = 1; a = 2; } leaves "2".
            dict.insert_or_assign(std::move(*key), std::move(*value));
        }
    }

    std::optional<PlistValue> readArray(int depth) {
        ++at_;  // (
        PlistValue::Array array;
        skipBlank();
        // The empty array is settled here because the loop accepts a closing parenthesis only
        // after at least one item. "(,)" therefore fails: the comma is not a value.
        if (more() && peek() == ')') {
            ++at_;
            return PlistValue{std::move(array)};
        }
        for (;;) {
            skipBlank();
            // A comma before the closing parenthesis is allowed.
            if (more() && peek() == ')' && !array.empty()) {
                ++at_;
                return PlistValue{std::move(array)};
            }
            auto value = readValue(depth);
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
            skipBlank();
            if (!more()) return std::nullopt;
            if (peek() == ',') {
                ++at_;
            } else if (peek() == ')') {
                ++at_;
                return PlistValue{std::move(array)};
            } else {
                return std::nullopt;
            }
        }
    }

    std::optional<std::string> readBare() {
        const std::size_t start = at_;
        while (more() && bareChar(peek())) ++at_;
        // An empty match is an error, which is how a stray sign such as ';' in place of a value
        // stops the read.
        if (at_ == start) return std::nullopt;
        return std::string(text_.substr(start, at_ - start));
    }

    // Callers pass at most four hex digits, so three bytes are always enough. Surrogates are
    // replaced one at a time, so an escaped pair gives two U+FFFD. E9 becomes the bytes C3 A9.
    static void appendUTF8(std::string& out, std::uint32_t cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Only the kind of quote that opened the string closes it, so the other kind may appear inside
    // unescaped.
    std::optional<std::string> readQuoted() {
        const char quote = peek();
        ++at_;
        std::string out;
        while (more()) {
            const char c = text_[at_++];
            if (c == quote) return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (!more()) return std::nullopt;
            const char e = text_[at_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'a':
                    out += '\a';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'v':
                    out += '\v';
                    break;
                case 'U':
                case 'u': {
                    std::uint32_t cp = 0;
                    int digits = 0;
                    // Takes one to four hex digits and stops at the first other character, so \U41
                    // before a space and \U0041 both give "A".
                    while (digits < 4 && more() && TextTools::hexDigit(peek()) >= 0)
                        cp = cp * 16 + TextTools::hexDigit(text_[at_++]), ++digits;
                    if (digits == 0) return std::nullopt;
                    appendUTF8(out, cp);
                    break;
                }
                default:
                    if (e >= '0' && e <= '7') {
                        // Up to three octal digits form one raw byte that is not encoded as UTF-8:
                        // \101 is 65, "A", and \777 is 511, cut to 255.
                        std::uint32_t value = e - '0';
                        for (int i = 0; i < 2 && more() && peek() >= '0' && peek() <= '7'; ++i)
                            value = value * 8 + (text_[at_++] - '0');
                        out += static_cast<char>(value & 0xFF);
                    } else {
                        out += e;  // \\, \", \' and any other character stand for themselves
                    }
            }
        }
        return std::nullopt;  // no closing quote
    }

    // <0fbd 7777> data, or a <*...> typed value of the GNUstep dialect.
    bool readData() {
        const auto end = text_.find('>', at_);
        if (end == std::string_view::npos) return false;
        const std::string_view inside = text_.substr(at_ + 1, end - at_ - 1);
        at_ = end + 1;
        // Whatever follows the star is accepted unchecked, since the value is kept only as Other.
        if (!inside.empty() && inside.front() == '*') return true;
        int digits = 0;
        for (char c : inside) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
            if (TextTools::hexDigit(c) < 0) return false;
            ++digits;
        }
        // Two digits make a byte, so an odd count is refused: "0fbd 7777" has eight and passes,
        // "0fb" fails. Empty data passes with zero.
        return digits % 2 == 0;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t nodes_ = 0;
    bool failed_ = false;
};

// ---- XML and binary through libplist ----

// The library recurses once per level when it reads and frees a tree: a
// binary list nests no deeper than it has objects, an XML list no deeper than
// it has container tags, so bounding those counts bounds its recursion before
// it sees the bytes.
constexpr std::size_t maxLibraryContainers = 4000;
constexpr std::string_view binaryMagic = "bplist00";

// A big-endian unsigned number of `width` bytes at `at`, if it lies inside.
std::optional<std::uint64_t> bigEndian(std::string_view bytes, std::uint64_t at, std::uint64_t width) {
    // Testing `at` first keeps the subtraction from wrapping, and subtracting avoids the overflow
    // that at + width could have. Offsets come straight from the input, so callers rely on this
    // check.
    if (width == 0 || width > 8 || at > bytes.size() || width > bytes.size() - at) return std::nullopt;
    std::uint64_t value = 0;
    // The bytes 01 2C give 300. The cast to unsigned char keeps bytes from 80 upwards from being
    // sign-extended.
    for (std::uint64_t i = 0; i < width; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The library's key getter aborts the process on a dictionary key that holds
// U+0000 (it checks the key's length against its C length), and keys have no
// getter that takes the length. A binary list can spell such a key, so its
// dictionaries' keys are looked at before the library reads it: a list with
// one is refused, as is a table the scan cannot follow.
class BinaryKeyScan {
public:
    explicit BinaryKeyScan(std::string_view bytes) : bytes_(bytes) {}

    // Needs at least 32 bytes, which libraryMayRead ensures; the trailer is cut from the end. The
    // scan walks the offset table and not the tree, so it also visits objects that the root never
    // reaches and cannot loop on circular references.
    bool keysAreClean(std::uint64_t objects) {
        const std::string_view tail = bytes_.substr(bytes_.size() - 32);
        offsetWidth_ = static_cast<unsigned char>(tail[6]);
        refWidth_ = static_cast<unsigned char>(tail[7]);
        objects_ = objects;
        const auto table = bigEndian(tail, 24, 8);
        if (!table) return false;
        table_ = *table;
        for (std::uint64_t object = 0; object < objects_; ++object) {
            const auto at = offsetOf(object);
            if (!at) return false;
            if (!dictKeysClean(*at)) return false;
        }
        return true;
    }

private:
    std::optional<std::uint64_t> offsetOf(std::uint64_t object) const {
        // Object numbers also come from references inside dictionaries, so they are checked
        // against the count before they index the table.
        if (object >= objects_ || offsetWidth_ == 0 || offsetWidth_ > 8) return std::nullopt;
        return bigEndian(bytes_, table_ + object * offsetWidth_, offsetWidth_);
    }

    // The object's marker and its count, and where its contents start.
    struct Header {
        unsigned kind;
        std::uint64_t count;
        std::uint64_t start;
    };
    std::optional<Header> header(std::uint64_t at) const {
        const auto marker = bigEndian(bytes_, at, 1);
        if (!marker) return std::nullopt;
        // The high half of the marker is the kind and the low half the count: D3 is a dictionary
        // of 3 entries.
        Header h{static_cast<unsigned>(*marker >> 4), *marker & 0x0F, at + 1};
        if (h.count != 0x0F) return h;
        const auto lengthMarker = bigEndian(bytes_, at + 1, 1);
        if (!lengthMarker || (*lengthMarker >> 4) != 0x1) return std::nullopt;
        // A count half of F means that a separate integer follows. Its low half is the power of
        // two of its width: DF 10 14 has width 1, count 20 and contents starting at + 3. A width
        // above 8 is refused by bigEndian.
        const std::uint64_t width = std::uint64_t{1} << (*lengthMarker & 0x0F);
        const auto count = bigEndian(bytes_, at + 2, width);
        if (!count) return std::nullopt;
        h.count = *count;
        h.start = at + 2 + width;
        return h;
    }

    bool dictKeysClean(std::uint64_t at) const {
        const auto dict = header(at);
        if (!dict) return false;
        if (dict->kind != 0xD) return true;
        // Each reference takes at least one byte, so a count above the input size cannot be true.
        // Refusing it here also bounds the loop.
        if (refWidth_ == 0 || refWidth_ > 8 || dict->count > bytes_.size()) return false;
        for (std::uint64_t i = 0; i < dict->count; ++i) {
            // Key references come before the value references, so the first `count` of them are
            // all the keys.
            const auto ref = bigEndian(bytes_, dict->start + i * refWidth_, refWidth_);
            if (!ref) return false;
            const auto keyAt = offsetOf(*ref);
            if (!keyAt) return false;
            if (!keyClean(*keyAt)) return false;
        }
        return true;
    }

    bool keyClean(std::uint64_t at) const {
        const auto key = header(at);
        if (!key) return false;
        // ASCII keys hold a byte each, UTF-16 keys two; anything else is the
        // library's to refuse.
        const std::uint64_t unit = key->kind == 0x5 ? 1 : key->kind == 0x6 ? 2 : 0;
        if (unit == 0) return true;
        // Dividing the remaining bytes avoids multiplying an untested count by the unit, which
        // could overflow.
        if (key->start > bytes_.size() || key->count > (bytes_.size() - key->start) / unit) return false;
        for (std::uint64_t i = 0; i < key->count; ++i) {
            // UTF-16 keys are compared in whole units, so U+0100, stored as 01 00, is not taken
            // for a zero.
            const auto code = bigEndian(bytes_, key->start + i * unit, unit);
            if (!code || *code == 0) return false;
        }
        return true;
    }

    std::string_view bytes_;
    std::uint64_t offsetWidth_ = 0;
    std::uint64_t refWidth_ = 0;
    std::uint64_t objects_ = 0;
    std::uint64_t table_ = 0;
};

bool libraryMayRead(std::string_view bytes) {
    if (bytes.starts_with(binaryMagic)) {
        constexpr std::size_t trailer = 32;
        if (bytes.size() < binaryMagic.size() + trailer) return false;
        const std::string_view tail = bytes.substr(bytes.size() - trailer);
        std::uint64_t objects = 0;
        for (std::size_t i = 8; i < 16; ++i) objects = (objects << 8) | static_cast<unsigned char>(tail[i]);
        // All objects are counted, not just containers, which is stricter than the nesting bound
        // needs. The limit is tested first, so the key scan visits at most 4000 objects.
        return objects <= maxLibraryContainers && BinaryKeyScan(bytes).keysAreClean(objects);
    }
    std::size_t containers = 0;
    for (auto at = bytes.find('<'); at != std::string_view::npos; at = bytes.find('<', at + 1)) {
        const std::string_view rest = bytes.substr(at + 1);
        // A plain text match that also counts empty elements and tags inside comments, so it can
        // overcount but that only refuses more. Closing tags do not match because of their slash.
        if ((rest.starts_with("array") || rest.starts_with("dict")) && ++containers > maxLibraryContainers)
            return false;
    }
    return true;
}

// Copies a node and everything below it; the library's tree keeps ownership of the node. The root
// has depth 0 and a node at depth 65 fails the whole copy.
std::optional<PlistValue> fromNode(plist_t node, int depth) {
    if (!node || depth > maxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_STRING: {
            // Read with its length: the library's copying getter aborts on a
            // string that holds U+0000.
            std::uint64_t length = 0;
            const char* text = plist_get_string_ptr(node, &length);
            return PlistValue{text ? std::string(text, length) : std::string()};
        }
        case PLIST_ARRAY: {
            PlistValue::Array array;
            const std::uint32_t size = plist_array_get_size(node);
            for (std::uint32_t i = 0; i < size; ++i) {
                auto item = fromNode(plist_array_get_item(node, i), depth + 1);
                if (!item) return std::nullopt;
                array.push_back(std::move(*item));
            }
            return PlistValue{std::move(array)};
        }
        case PLIST_DICT: {
            PlistValue::Dict dict;
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            bool ok = iter != nullptr;
            while (ok) {
                char* key = nullptr;
                plist_t value = nullptr;
                plist_dict_next_item(node, iter, &key, &value);
                if (!key) break;
                // The key is allocated by the library for the caller. It is copied and freed
                // before the recursion, so a failing value does not leak it.
                std::string name(key);
                std::free(key);
                auto item = fromNode(value, depth + 1);
                // Ends the loop through the flag instead of returning, so that the iterator is
                // still freed.
                if (!item)
                    ok = false;
                else
                    dict.insert_or_assign(std::move(name), std::move(*item));
            }
            std::free(iter);
            if (!ok) return std::nullopt;
            return PlistValue{std::move(dict)};
        }
        default:
            return PlistValue{PlistValue::Other{}};
    }
}

std::optional<PlistValue> readWithLibrary(std::string_view bytes, bool binary) {
    if (!libraryMayRead(bytes)) return std::nullopt;
    plist_t root = nullptr;
    // The sizes fit 32 bits because read has already capped the input at maxBytes. Return codes
    // are not looked at; a null root stands for every parse failure.
    if (binary)
        plist_from_bin(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    else
        plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    if (!root) return std::nullopt;
    auto value = fromNode(root, 0);
    // The value is a full copy by now, so nothing in it points into the tree being freed.
    plist_free(root);
    return value;
}

// A lone '<' is not enough, since <0fbd> is data in the ASCII syntax. The byte order mark and
// white space are dropped only from the local view; the library gets the original bytes.
bool looksLikeXML(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    const auto start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    bytes.remove_prefix(start);
    return bytes.starts_with("<?xml") || bytes.starts_with("<!DOCTYPE") || bytes.starts_with("<plist");
}

}  // namespace

std::optional<PlistValue> readASCII(std::string_view text) {
    if (text.size() > maxBytes) return std::nullopt;
    // The reader does not treat a byte order mark as blank, so it would fail on the first
    // character.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return ASCIIReader(text).document();
}

std::optional<PlistValue> read(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > maxBytes) return std::nullopt;
    // Must come before the ASCII fallback, where the word bplist00 alone would be a valid bare
    // string. Input recognised as binary or XML is not retried as ASCII when it fails.
    if (bytes.starts_with(binaryMagic)) return readWithLibrary(bytes, true);
    if (looksLikeXML(bytes)) return readWithLibrary(bytes, false);
    return readASCII(bytes);
}

}  // namespace PropertyList

}  // namespace stillbrook
