#pragma once
// The user guide shown in the Help window: one Markdown document built into
// the program, cut into a flat list of blocks by a small line grammar of its
// own, and narrowed to the sections that mention a search text.
#include <string>
#include <vector>

namespace quillmere::HelpGuide {

struct Block {
    enum class Kind { title, heading, sub, bullet, numbered, code, para };
    Kind kind;
    std::string text;
    // The number of a numbered line, without its full stop; empty otherwise.
    std::string number;

    bool operator==(const Block&) const = default;
};

// The guide's text: the built-in resource, else a short fixed text saying it
// was not found.
std::string text();
std::vector<Block> blocks(const std::string& text);
// The sections (each from one heading to the next; the blocks before the
// first heading form the first) holding a block whose text contains the
// query, compared in lower case; all blocks for a blank query.
std::vector<Block> shown(const std::vector<Block>& blocks, const std::string& query);

}  // namespace quillmere::HelpGuide
