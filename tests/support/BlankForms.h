#pragma once
// Texts with nothing one can see: white space of every kind, controls,
// invisible format characters, fillers, lone combining marks and symbols
// drawn blank, alone and mixed. Every name or phrase a user reads or the
// stores are searched for refuses each of them; the tests of every road that
// takes such text read this one table, so a form found later is added once.
#include <string>
#include <vector>

namespace testsupport {

inline const std::vector<std::string>& blankForms() {
    static const std::vector<std::string> forms = {
        "",
        " ",
        "   ",
        "\t",
        "\n",
        "\r\n",
        "\t\n \r",
        "\v\f",
        "\x01",
        "\x7f",
        "\x1b",          // escape, which starts a terminal's control sequence
        "\b\x07",        // backspace and bell
        "\u009b",        // the C1 control sequence introducer
        "\u0085",        // next line, a control
        "\u00a0",        // no-break space
        "\u1680",        // ogham space mark
        "\u2002\u2003",  // en and em spaces
        "\u2007\u2009\u200a",
        "\u2028\u2029",  // line and paragraph separators
        "\u202f\u205f",
        "\u3000",  // ideographic space
        "\u200b",  // zero-width space
        "\u200c",  // zero-width non-joiner, joining nothing
        "\u200d",  // zero-width joiner, joining nothing
        "\u200e\u200f",
        "\u202a\u202c",
        "\u202e",  // right-to-left override
        "\u2060",  // word joiner
        "\u2061\u2062\u2063\u2064",
        "\u2066\u2069",
        "\ufeff",  // byte-order mark
        "\u00ad",  // soft hyphen
        "\u034f",  // combining grapheme joiner
        "\u061c",  // Arabic letter mark
        "\u115f\u1160",
        "\u17b4\u17b5",
        "\u180e",                // Mongolian vowel separator
        "\u3164",                // Hangul filler
        "\uffa0",                // half-width Hangul filler
        "\ufe0f",                // a variation selector alone
        "\U000e0020\U000e0041",  // tags
        "\U000e0001",
        "\u0301",  // a combining mark with nothing to combine with
        "\u0301\u0308\u20dd",
        "\u2800",      // the Braille blank
        "\U0001d159",  // the musical null notehead, drawn as nothing
        "\u2800\u2800 \u2800",
        "\u200b\u2060\ufeff\u00ad",
        "\u3000\u200f",
        " \u200b \u3164 \u2800 ",
        "\t\u00a0\u200d\u0301",
    };
    return forms;
}

}  // namespace testsupport
