/*
 * Supplies the JavaScript that runs inside a loaded page, as text for a caller to evaluate; the
 * C++ here only builds strings and keeps no state. The state lives in the page itself. The
 * measuring script waits for fonts and images, shrinks text groups until they fit, and only then
 * reads positions, colours and foreign addresses, so its report describes the page as it will be
 * drawn. The fitted sizes stay on the elements afterwards. The smaller scripts hide the text, drop
 * print margins or wait for fonts, and hiding must come after measuring because it changes the
 * colours that are reported.
 */
#include "stillbrook/composer/private/PageScripts.h"

#include "stillbrook/model/JSON.h"

namespace stillbrook::PageScripts {

namespace {

// Own addresses: the private scheme, the reserved origin it is served from,
// inline data.
constexpr const char* measureBody = R"JS(
async (args) => {
  const maxLines = (args && args.maxLines) || {};
  const safe = (args && args.safe) || {};
  const floor = (args && args.floor) || 0.7;
  const usesScreen = !!(args && args.usesScreen);
  try { await document.fonts.ready; } catch (e) { /* measured with the fonts loaded so far */ }
  const images = Array.from(document.images);
  await Promise.all(images.filter(i => !i.complete).map(i => new Promise(done => {
    i.addEventListener('load', done, {once: true});
    i.addEventListener('error', done, {once: true});
  })));
  await Promise.all(images.map(i => i.decode().catch(() => {})));

  const canvas = document.getElementById('te-canvas');
  const W = canvas ? canvas.clientWidth : window.innerWidth;
  const H = canvas ? canvas.clientHeight : window.innerHeight;
  const box = r => ({x: r.left, y: r.top, w: r.right - r.left, h: r.bottom - r.top});
  const solids = () => Array.from(document.querySelectorAll('[data-solid]'))
    .map(e => box(e.getBoundingClientRect())).filter(b => b.w > 0 && b.h > 0);
  const textSlots = root => Array.from(root.querySelectorAll('[data-slot]')).filter(e => e.tagName !== 'IMG');
  const linesOf = el => {
    const range = document.createRange();
    range.selectNodeContents(el);
    const lines = [];
    for (const r of Array.from(range.getClientRects())) {
      if (!(r.width > 0.5 && r.height > 0.5)) continue;
      const b = box(r);
      const centre = b.y + b.h / 2;
      const line = lines.find(l => Math.abs(l.y + l.h / 2 - centre) < Math.min(l.h, b.h) / 2);
      if (!line) { lines.push(b); continue; }
      const x0 = Math.min(line.x, b.x), y0 = Math.min(line.y, b.y);
      const x1 = Math.max(line.x + line.w, b.x + b.w), y1 = Math.max(line.y + line.h, b.y + b.h);
      line.x = x0; line.y = y0; line.w = x1 - x0; line.h = y1 - y0;
    }
    return lines;
  };
  const overflowOf = (el, lines) => {
    if (!lines.length) return [0, 0];
    const clips = [];
    for (let a = el; a && a !== document.body && a !== document.documentElement; a = a.parentElement) {
      if (a === canvas || getComputedStyle(a).overflow !== 'visible') clips.push(a);
    }
    if (canvas && !clips.includes(canvas)) clips.push(canvas);
    let ox = 0, oy = 0;
    for (const a of clips) {
      const c = a.getBoundingClientRect();
      for (const l of lines) {
        ox = Math.max(ox, c.left - l.x, l.x + l.w - c.right);
        oy = Math.max(oy, c.top - l.y, l.y + l.h - c.bottom);
      }
    }
    ox = Math.max(ox, el.scrollWidth - el.clientWidth);
    return [Math.max(0, ox), Math.max(0, oy)];
  };
  const limit = name => Object.prototype.hasOwnProperty.call(maxLines, name) ? maxLines[name] : (name === 'caption' ? 3 : 4);
  const hits = (name, lines) => {
    const f = safe[name];
    if (Array.isArray(f) && f.length === 4) {
      const l = f[0] * W, t = f[1] * H, r = f[2] * W, b = f[3] * H;
      if (lines.some(x => x.x < l - 1 || x.x + x.w > r + 1 || x.y < t - 1 || x.y + x.h > b + 1)) return true;
    }
    const boxes = solids();
    return lines.some(x => boxes.some(s => x.x + 1 < s.x + s.w && s.x + 1 < x.x + x.w && x.y + 1 < s.y + s.h && s.y + 1 < x.y + x.h));
  };
  const bad = group => group.some(el => {
    const name = el.getAttribute('data-slot');
    const lines = linesOf(el);
    if (!lines.length) return false;
    if (lines.length > limit(name)) return true;
    const [ox, oy] = overflowOf(el, lines);
    if (ox > 1 || oy > 1) return true;
    return (name === 'caption' || name === 'subcaption') && hits(name, lines);
  });
  const written = v => String(Math.round(v * 100) / 100);
  for (const el of Array.from(document.querySelectorAll('[data-fit]'))) {
    const group = textSlots(el.parentElement || document.body);
    let fit = 1;
    while (bad(group) && fit - floor > 0.000001) {
      fit = Math.max(floor, Math.round((fit - 0.04) * 100) / 100);
      el.style.setProperty('--fit', written(fit));
    }
    el.setAttribute('data-tefit', written(fit));
  }

  const slots = textSlots(document).map(el => {
    const lines = linesOf(el);
    const [ox, oy] = overflowOf(el, lines);
    const cs = getComputedStyle(el);
    const em = el.querySelector('em');
    const fit = parseFloat(el.getAttribute('data-tefit'));
    return {
      slot: el.getAttribute('data-slot'), rect: box(el.getBoundingClientRect()), lines, lineCount: lines.length,
      overflowX: ox, overflowY: oy, fit: isFinite(fit) ? fit : 1, color: cs.color,
      accent: em ? getComputedStyle(em).color : null, fontSize: parseFloat(cs.fontSize) || 0,
      empty: el.textContent.trim() === '' || cs.display === 'none'
    };
  });
  const own = ref => ref === '' || ref === 'none' || ref.startsWith('tess-asset:') ||
    ref.startsWith('https://tess-asset.invalid/') || ref.startsWith('data:');
  const screens = images.filter(i => {
    const src = i.getAttribute('src') || '';
    return src.startsWith('tess-asset://img/') || src.startsWith('https://tess-asset.invalid/img/');
  });
  const screenMissing = usesScreen && (screens.length === 0 || !screens.some(i => i.naturalWidth > 0) ||
    document.querySelector('.te-empty') !== null);
  const outside = [];
  const urls = value => {
    const found = [];
    const re = /url\(\s*['"]?([^'")]*)/g;
    let m;
    while ((m = re.exec(value || '')) !== null) found.push(m[1]);
    return found;
  };
  for (const el of Array.from(document.querySelectorAll('*'))) {
    const cs = getComputedStyle(el);
    for (const v of [cs.backgroundImage, cs.webkitMaskImage || cs.maskImage, cs.listStyleImage, cs.borderImageSource])
      for (const ref of urls(v)) if (!own(ref)) outside.push(ref);
    const attr = el.getAttribute('src') !== null ? el.getAttribute('src') : el.getAttribute('href');
    if (attr && !attr.startsWith('#') && !own(attr)) outside.push(attr);
  }
  const fontsFailed = Array.from(document.fonts).filter(f => f.status === 'error').map(f => f.family.replace(/"/g, ''));
  return JSON.stringify({width: W, height: H, slots, solids: solids(), screenMissing, outside, fontsFailed});
}
)JS";

}  // namespace

// Each data-fit element governs the text slots under its parent. Its --fit starts at 1 and drops
// by 0.04 while a slot has too many lines, overflows by more than a pixel, or is a caption or
// subcaption that leaves its safe area or touches a solid box. With floor 0.7 the steps are 0.96,
// 0.92 and so on to 0.72, then 0.7, since 0.68 is raised to the floor. Text still too large there
// is left so, and shows in the reported overflow and line count. A missing or zero floor means
// 0.7; a slot without its own line limit gets 3 for a caption, otherwise 4.
std::string measure(const nlohmann::json& arguments) {
    // The parentheses turn the arrow function into an expression that can be called at once, and
    // the JSON text serves as its literal argument: {"floor":0.8} ends the script with
    // ({"floor":0.8}). A null argument works too, as the body falls back to defaults. The call
    // yields a promise of a JSON string, so the caller has to await it and then parse the text.
    return "(" + std::string(measureBody) + ")(" + JSON::write(arguments) + ")";
}

// Only paint changes, so every line keeps its place and the background can be drawn as it lies
// behind the text. Pictures in slots stay visible. Reading offsetHeight forces the new style
// through layout before the script returns. The style element stays in the page, so a later
// measurement would report transparent text colours.
const char* const hideText = R"JS((() => {
  const s = document.createElement('style');
  s.id = 'te-hide-text';
  s.textContent = '[data-slot],[data-slot] *{color:transparent!important;-webkit-text-fill-color:transparent!important;text-shadow:none!important;text-decoration-color:transparent!important}';
  document.head.appendChild(s);
  void document.body.offsetHeight;
  return 1;
})())JS";

// The !important lets this win over a page margin set by the template's own styles. An @page rule
// acts on printed output only, so the screen layout stays as measured.
const char* const noPrintMargins =
    "(() => { const s = document.createElement('style'); s.textContent = '@page { margin: 0 !important; }'; "
    "document.documentElement.appendChild(s); })()";

// Yields a promise, so the caller must await it. A face that fails to load does not hold it up:
// the 1 means that waiting is over, not that every font arrived. Failed families are listed by the
// measuring script as fontsFailed.
const char* const fontsReady =
    R"JS((async () => { try { await document.fonts.ready; } catch (e) { /* drawn with the fonts loaded so far */ } return 1; })())JS";

}  // namespace stillbrook::PageScripts
