#pragma once
// Splits Japanese and Chinese caption lines into phrases that should stay
// together, with scoring models in the BudouX format.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stillbrook {

class PhraseBreaker {
public:
    using Model = std::map<std::string, std::map<std::string, std::int64_t>, std::less<>>;

    explicit PhraseBreaker(Model model);
    // A model file's bytes (an object of objects of integers); absent when
    // they do not decode.
    static std::optional<PhraseBreaker> fromJson(std::string_view json);

    // The shared breaker of a locale's language ("ja", "zh-hans" or
    // "zh-hant"), or none. A model file of the resource folder
    // (budoux/<key>.json) wins over the built-in model.
    static std::shared_ptr<const PhraseBreaker> forLanguage(std::string_view locale);
    // The model key of a locale, empty when no model serves it.
    static std::string modelKey(std::string_view locale);
    // The model text of a key: the resource file, else the built-in model.
    static std::optional<std::string> modelText(std::string_view key);

    std::vector<std::string> parse(std::string_view text) const;

    const Model& model() const { return model_; }
    std::int64_t baseScore() const { return baseScore_; }

private:
    Model model_;
    std::int64_t baseScore_ = 0;
};

}  // namespace stillbrook
