/*
 * Brings a user's adjustments into range, renders them as CSS and converts them to and from JSON.
 * css() works on the result of clamped(), so values read from JSON out of range are corrected
 * before they reach the style text, while fromJson() and toJson() leave them as they are. An
 * absent field adds nothing to the CSS.
 */
#include "stillbrook/templates/TemplateTweak.h"

#include <algorithm>
#include <vector>

#include "stillbrook/model/JSON.h"
#include "stillbrook/templates/ComposerEngine.h"
#include "stillbrook/templates/TemplateFonts.h"

namespace stillbrook {

TemplateTweak TemplateTweak::clamped() const {
    TemplateTweak t = *this;
    if (t.font && !TemplateFonts::choice(*t.font)) t.font.reset();
    // The integer division drops the last two digits before clamping: 650 becomes 600, 350 becomes
    // 300 and then 400, and 950 becomes 900.
    if (t.weight) t.weight = std::clamp<std::int64_t>(*t.weight / 100 * 100, 400, 900);
    if (t.captionSize) t.captionSize = std::clamp(*t.captionSize, 24.0, 60.0);
    // A word has no nearest legal value as a number has, so an unknown one is removed.
    if (t.captionAt && *t.captionAt != "top" && *t.captionAt != "bottom") t.captionAt.reset();
    if (t.tilt) t.tilt = std::clamp(*t.tilt, -15.0, 15.0);
    if (t.phoneX) t.phoneX = std::clamp(*t.phoneX, 0.2, 0.8);
    if (t.device && *t.device != "phone" && *t.device != "none") t.device.reset();
    return t;
}

std::string TemplateTweak::css() const {
    using ComposerEngine::css;
    const TemplateTweak t = clamped();
    std::vector<std::string> declarations;
    if (t.font) declarations.push_back("--cap:" + TemplateFonts::stack(*t.font));
    if (t.captionAt) declarations.push_back(std::string("--top:") + (*t.captionAt == "bottom" ? "0" : "1"));
    if (t.tilt) declarations.push_back("--tilt:" + css(*t.tilt) + "deg");
    if (t.phoneX) declarations.push_back("--px:" + css(*t.phoneX));
    std::string out;
    // Without this test, a tweak that sets none of these variables would still produce an empty
    // rule.
    if (!declarations.empty()) {
        out = "#te-canvas{";
        for (std::size_t i = 0; i < declarations.size(); ++i) out += (i ? ";" : "") + declarations[i];
        out += "}";
    }
    // Size and weight get rules of their own because their variables are set on the headline, not
    // on the canvas.
    if (t.captionSize) out += "#te-canvas .te-h{--hs:" + css(*t.captionSize) + "px}";
    if (t.weight) out += "#te-canvas .te-h{--hw:" + std::to_string(*t.weight) + "}";
    // An absent device compares unequal to the text, so it adds no rules, just like "phone".
    if (t.device == "none")
        out +=
            "#te-canvas .te-dev{background:none;padding:0;border-radius:calc(var(--dw) * .1)}"
            "#te-canvas .te-scr{border-radius:calc(var(--dw) * .1)}"
            "#te-canvas .te-isl,#te-canvas .te-btn{display:none}";
    return out;
}

nlohmann::json TemplateTweak::toJson() const {
    nlohmann::json j = nlohmann::json::object();
    JSON::put(j, "font", font);
    JSON::put(j, "weight", weight);
    JSON::put(j, "captionSize", captionSize);
    JSON::put(j, "captionAt", captionAt);
    JSON::put(j, "tilt", tilt);
    JSON::put(j, "phoneX", phoneX);
    JSON::put(j, "device", device);
    return j;
}

std::optional<TemplateTweak> TemplateTweak::fromJson(const nlohmann::json& json) {
    JSON::ObjectReader r(json);
    TemplateTweak t;
    t.font = r.optional<std::string>("font");
    t.weight = r.optional<std::int64_t>("weight");
    t.captionSize = r.optional<double>("captionSize");
    t.captionAt = r.optional<std::string>("captionAt");
    t.tilt = r.optional<double>("tilt");
    t.phoneX = r.optional<double>("phoneX");
    t.device = r.optional<std::string>("device");
    if (!r.ok()) return std::nullopt;
    return t;
}

}  // namespace stillbrook
