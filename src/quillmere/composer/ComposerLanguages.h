#pragma once
// The languages the composer's set is made in: those it offers to add (the
// app's markets', its stored listings' and the set's own), and adding or
// removing one. The listings' languages are read on the state's workers
// once; until they are back the menu offers the others.
#include <string>
#include <vector>

namespace quillmere {

class ComposerState;

class ComposerLanguages {
public:
    explicit ComposerLanguages(ComposerState& state);

    // Reads the languages of the app's stored listings on a worker; the
    // language menu offers them once they are back.
    void readListedLocales();
    std::vector<std::string> languageChoices() const;
    // Adds a language to the set and shows it.
    void addLanguage(const std::string& code);
    // Removes a language from the set; the last one stays.
    void removeLanguage(const std::string& code);

private:
    ComposerState& state_;
    std::vector<std::string> listedLocales_;
};

}  // namespace quillmere
