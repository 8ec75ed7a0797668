// Turns the published phrase-breaking models of the budoux npm package into
// one C++ source holding each model's JSON text, so the program carries them
// without the package. Usage: node budoux-models.js <models folder> <out.cpp>
'use strict';
const fs = require('fs');
const path = require('path');
const [modelsDir, out] = process.argv.slice(2);
const keys = ['ja', 'zh-hans', 'zh-hant'];
let body = '// Generated at build time from the budoux package (Apache-2.0). Do not edit.\n';
body += '#include "stillbrook/composer/private/BudouxModels.h"\n\n';
body += 'namespace stillbrook::budoux {\n\nstd::string_view model(std::string_view key) {\n';
for (const key of keys) {
  const model = require(path.resolve(modelsDir, key + '.js')).model;
  const text = JSON.stringify(model);
  if (text.includes(')tessmodel"')) throw new Error('model text holds the raw-string end');
  // Long raw literals are split into pieces the compiler concatenates.
  // Split by code points, so no piece ends inside a surrogate pair.
  const chars = Array.from(text);
  const pieces = [];
  for (let i = 0; i < chars.length; i += 4000) pieces.push('R"tessmodel(' + chars.slice(i, i + 4000).join('') + ')tessmodel"');
  body += `    if (key == "${key}") {\n        static constexpr std::string_view text =\n            ${pieces.join('\n            ')};\n        return text;\n    }\n`;
}
body += '    return {};\n}\n\n}  // namespace stillbrook::budoux\n';
fs.writeFileSync(out + '.tmp', body);
fs.renameSync(out + '.tmp', out);
