/*
 * Holds two sample conversations for the template designer: a request in plain words and the model
 * answer that fits it. Both answers share one JSON shape, with the manifest as a nested object,
 * the HTML as a single string and a closing note. The raw strings need their own delimiter,
 * because a value such as "rgba(14,59,39,.8)" contains a bracket followed by a quote, which would
 * end a plain raw literal. Backslashes stay as typed, so the line breaks in the HTML appear only
 * once the JSON is decoded.
 */
#include "stillbrook/demo/DemoTemplates.h"

namespace stillbrook::DemoTemplates {

// The wording is mirrored in emberAnswer: the tilted phone becomes a tilt of -6 and the bottom
// captions become captionAt "bottom", so change both together. In its HTML, --top blends two
// layouts: at 1 the caption starts at 5.5% of the height, at 0 at 72.5%, and the glow moves the
// opposite way, from 49.5% to 19.5%. With --px at .5 the glow starts at 11% and is 78% wide, which
// centres it. The extern is needed because a namespace-level const is otherwise private to its
// source file.
extern const std::string_view emberRequest =
    "dark, bold captions at the bottom, tilted phone, soft orange gradient";

extern const std::string_view mintRequest =
    "light mint background, phone straight in the middle with soft cards stacked behind it, dark green "
    "caption on top";

// Prose and a fenced block around the object, as chat-tuned models answer;
// the tweak sits inside the manifest.
extern const std::string_view emberAnswer = R"answer(Here is the template.
```json
{
 "files": {
  "manifest.json": {
   "name": "Ember tilt",
   "summary": "Near-black field, a warm orange glow behind a tilted phone, bold caption at the bottom.",
   "version": 1,
   "slots": [
    "caption",
    "subcaption",
    "screen"
   ],
   "colors": [
    {
     "name": "--bg",
     "label": "Background",
     "value": "#14080A",
     "role": "background"
    },
    {
     "name": "--glow",
     "label": "Glow",
     "value": "#FF7A1A",
     "role": "other"
    },
    {
     "name": "--ember",
     "label": "Glow edge",
     "value": "rgba(194,65,12,.55)",
     "role": "other"
    },
    {
     "name": "--ink",
     "label": "Caption",
     "value": "#FFFFFF",
     "role": "ink"
    },
    {
     "name": "--accent",
     "label": "Accent",
     "value": "#FFA45C",
     "role": "accent"
    },
    {
     "name": "--sub",
     "label": "Subline",
     "value": "rgba(255,255,255,.74)",
     "role": "sub"
    },
    {
     "name": "--bezel",
     "label": "Frame",
     "value": "#0B0405",
     "role": "other"
    }
   ],
   "fonts": [
    "Inter Tight"
   ],
   "safe": {
    "caption": [
     0.06,
     0.03,
     0.94,
     0.29
    ],
    "subcaption": [
     0.06,
     0.03,
     0.94,
     0.29
    ]
   },
   "maxLines": {
    "caption": 3,
    "subcaption": 2
   },
   "tweak": {
    "font": "Inter Tight",
    "weight": 900,
    "captionSize": 36,
    "captionAt": "bottom",
    "tilt": -6,
    "phoneX": 0.5,
    "device": "phone"
   }
  },
  "template.html": "<style>\n.em{position:absolute;inset:0;background:var(--bg)}\n.em-glow{position:absolute;width:78%;height:33%;left:calc(var(--px,.5)*100% - 39%);top:calc(var(--top,1)*49.5% + (1 - var(--top,1))*19.5%);background:radial-gradient(ellipse closest-side,var(--glow),var(--ember) 45%,transparent)}\n.em .te-cap{left:8%;right:10%;height:22%;top:calc(var(--top,1)*5.5% + (1 - var(--top,1))*72.5%);display:flex;flex-direction:column}\n.em-push{flex-grow:calc(1 - var(--top,1))}\n.em .te-phone{--dev-w:.64;--dev-h:.62;--dev-y:33%;--dev-y-low:6%;transform-origin:50% 50%}\n.em .te-dev{background:var(--bezel)}\n</style>\n<div class=\"em\">\n<div class=\"em-glow\"></div>\n<div class=\"te-cap cap start\">\n<div class=\"em-push\"></div>\n<h1 class=\"te-h\" data-slot=\"caption\" data-fit>{{caption}}</h1>\n<p class=\"te-s\" data-slot=\"subcaption\">{{subcaption}}</p>\n</div>\n<div class=\"te-phone\" data-solid>{{device}}</div>\n</div>"
 },
 "note": "Made Ember tilt: near-black field with an orange glow behind the phone, phone turned 6° left, caption bottom-left in Inter Tight Black."
}
```)answer";

// The bare object, as a model told to answer with JSON only does.
extern const std::string_view mintAnswer = R"answer({
 "files": {
  "manifest.json": {
   "name": "Mint stack",
   "summary": "Light mint field, two soft cards stacked behind a straight phone, dark green caption on top.",
   "version": 1,
   "slots": [
    "caption",
    "subcaption",
    "screen"
   ],
   "colors": [
    {
     "name": "--bg",
     "label": "Background",
     "value": "#DDF5E8",
     "role": "background"
    },
    {
     "name": "--card",
     "label": "Back card",
     "value": "#BDEBD2",
     "role": "other"
    },
    {
     "name": "--card2",
     "label": "Front card",
     "value": "#9FDDBC",
     "role": "other"
    },
    {
     "name": "--ink",
     "label": "Caption",
     "value": "#0E3B27",
     "role": "ink"
    },
    {
     "name": "--accent",
     "label": "Accent",
     "value": "#0B6B3D",
     "role": "accent"
    },
    {
     "name": "--sub",
     "label": "Subline",
     "value": "rgba(14,59,39,.8)",
     "role": "sub"
    },
    {
     "name": "--bezel",
     "label": "Frame",
     "value": "#0E3B27",
     "role": "other"
    }
   ],
   "fonts": [
    "Inter Tight"
   ],
   "safe": {
    "caption": [
     0.06,
     0.03,
     0.94,
     0.28
    ],
    "subcaption": [
     0.06,
     0.03,
     0.94,
     0.28
    ]
   },
   "maxLines": {
    "caption": 3,
    "subcaption": 2
   },
   "tweak": {
    "font": "Inter Tight",
    "weight": 800,
    "captionSize": 36,
    "captionAt": "top",
    "phoneX": 0.5,
    "device": "phone"
   }
  },
  "template.html": "<style>\n.mt{position:absolute;inset:0;background:var(--bg);--cw:min(calc(var(--W)*.7),calc(var(--H)*.62/var(--sar)))}\n.mt-card{position:absolute;width:calc(var(--cw)*1.08);height:50%;border-radius:calc(var(--W)*.09)}\n.mt-back{background:var(--card);left:calc(var(--px,.5)*var(--W) - var(--cw)*.82);top:calc(var(--top,1)*36% + (1 - var(--top,1))*10%)}\n.mt-front{background:var(--card2);left:calc(var(--px,.5)*var(--W) - var(--cw)*.26);top:calc(var(--top,1)*42% + (1 - var(--top,1))*16%)}\n.mt .te-cap{left:8%;right:8%;height:21%;top:calc(var(--top,1)*6% + (1 - var(--top,1))*73%);display:flex;flex-direction:column}\n.mt-push{flex-grow:calc(1 - var(--top,1))}\n.mt .te-phone{--dev-w:.7;--dev-h:.62;--dev-y:30%;--dev-y-low:5%}\n.mt .te-dev{background:var(--bezel)}\n</style>\n<div class=\"mt\">\n<div class=\"mt-card mt-back\"></div>\n<div class=\"mt-card mt-front\"></div>\n<div class=\"te-cap cap\">\n<div class=\"mt-push\"></div>\n<h1 class=\"te-h\" data-slot=\"caption\" data-fit>{{caption}}</h1>\n<p class=\"te-s\" data-slot=\"subcaption\">{{subcaption}}</p>\n</div>\n<div class=\"te-phone\" data-solid>{{device}}</div>\n</div>"
 },
 "note": "Made Mint stack: light mint field with two soft cards stacked behind a straight phone, dark green caption on top."
})answer";

}  // namespace stillbrook::DemoTemplates
