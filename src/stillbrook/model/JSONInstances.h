#pragma once
// The JSON library's code for the one JSON type the system uses, made once in
// JSONInstances.cpp instead of in every file that parses or writes JSON.
//
// The library is all templates, so each file that used it compiled its own
// copy of the value type, its parser for both kinds of text input and its
// printer, some 3 MB of object code, and then the linker kept one. Most of
// a test file's compile time went to that code. The precompiled headers take
// this header, so every file compiled with them uses the copy the model's
// library holds; a file compiled without them still makes its own, which is
// as correct, only slower. Every library that takes these headers links the
// model or uses no JSON, and the markets, which lie below the model and use
// JSON, compile without them (src/stillbrook/markets/CMakeLists.txt).
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#define STILLBROOK_JSON_INSTANCES(kind)                                                                  \
    kind template class nlohmann::basic_json<>;                                                          \
    kind template class nlohmann::detail::serializer<nlohmann::json>;                                    \
    kind template class nlohmann::detail::lexer<nlohmann::json,                                          \
                                                nlohmann::detail::iterator_input_adapter<const char*>>;  \
    kind template class nlohmann::detail::lexer<                                                         \
        nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;          \
    kind template class nlohmann::detail::parser<nlohmann::json,                                         \
                                                 nlohmann::detail::iterator_input_adapter<const char*>>; \
    kind template class nlohmann::detail::parser<                                                        \
        nlohmann::json, nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;          \
    kind template class nlohmann::detail::json_sax_dom_parser<nlohmann::json>;                           \
    kind template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::json>;                  \
    kind template class std::vector<nlohmann::json>;                                                     \
    kind template class std::map<std::string, nlohmann::json, std::less<>>;

STILLBROOK_JSON_INSTANCES(extern)
