/*
 * Supplies the fixed outer parts of an HTML page: everything before the content, with the style
 * sheet inlined, and the closing tags after it. A page is pageStart, then the content, then
 * pageEnd; the two belong together, since the first leaves main and body open for the second to
 * close. No state is kept between calls and the style text is constant, so pages built this way
 * share one look and need no separate style file.
 */
#include "page_style.h"

#include "svg_plot.h"

namespace report {

namespace {

// The raw literal ends at the first closing parenthesis directly followed by a double quote, so no
// rule may contain that pair. Shared colours are variables under :root, changed there once. Tile
// rectangles are filled transparent, not none, because a transparent fill still catches the
// pointer over its whole area, which the hover rule needs; tile texts and the #tile-info box
// ignore the pointer so as not to block it. The non-scaling stroke keeps tile outlines at their
// set width when max-width shrinks the drawing. The legend has nine columns, so 45 entries fill
// five rows.
const char* const kStyle = R"(
:root { --ink: #1d2330; --muted: #5b6474; --line: #d9dee7; --card: #f5f7fa; --accent: #2456a6; --warn: #a8321d; }
* { box-sizing: border-box; }
body { margin: 0; font: 15px/1.45 system-ui, -apple-system, "Segoe UI", "DejaVu Sans", sans-serif; color: var(--ink); background: #fff; }
main { max-width: 1180px; margin: 0 auto; padding: 20px 24px 48px; }
header.top { border-bottom: 3px solid var(--accent); padding-bottom: 10px; margin-bottom: 16px; }
h1 { font-size: 24px; margin: 0 0 4px; }
h2 { font-size: 18px; margin: 28px 0 8px; padding-bottom: 4px; border-bottom: 1px solid var(--line); }
.sub { color: var(--muted); }
.status { display: inline-block; padding: 1px 9px; border-radius: 10px; font-size: 13px; font-weight: 600; margin-left: 6px; vertical-align: 3px; }
.status.complete { background: #dcefdc; color: #1b5e20; }
.status.stopped { background: #f9dcd5; color: var(--warn); }
.banner { background: #fdeee9; border-left: 5px solid var(--warn); padding: 10px 14px; margin: 12px 0; }
.banner.note { background: var(--card); border-left-color: #9aa3b2; padding: 6px 14px; font-size: 14px; }
.cards { display: flex; flex-wrap: wrap; gap: 10px; margin: 10px 0 4px; }
.card { background: var(--card); border: 1px solid var(--line); border-radius: 6px; padding: 8px 14px; min-width: 150px; }
.card .name { font-size: 12px; color: var(--muted); text-transform: uppercase; letter-spacing: .04em; }
.card .value { font-size: 20px; font-weight: 600; font-variant-numeric: tabular-nums; }
.card .unit { font-size: 13px; color: var(--muted); margin-left: 3px; }
.figure { position: relative; }
.image svg { display: block; max-width: 100%; height: auto; border: 1px solid var(--line); background: #000; }
.image image { image-rendering: pixelated; }
.tile rect { fill: transparent; stroke: rgba(255,255,255,.55); stroke-width: 1; vector-effect: non-scaling-stroke; }
.tile:hover rect { fill: rgba(255,255,255,.18); stroke: #fff; stroke-width: 2; }
.tile text { fill: #fff; paint-order: stroke; stroke: rgba(0,0,0,.75); stroke-width: .9px; stroke-linejoin: round; font-family: "DejaVu Sans Mono", monospace; pointer-events: none; }
.tile text.where { fill: #e8eefc; }
.tile.strip text { fill: #ffd9a8; }
#tile-info { position: fixed; z-index: 2; background: rgba(255,255,255,.96); border: 1px solid #9aa3b2; border-radius: 6px; box-shadow: 0 3px 12px rgba(0,0,0,.25); padding: 8px 12px; font: 12.5px/1.5 "DejaVu Sans Mono", monospace; white-space: pre; pointer-events: none; }
#tile-info[hidden] { display: none; }
.caption { color: var(--muted); font-size: 13px; margin: 6px 0 0; max-width: 980px; }
.legend { display: grid; grid-template-columns: repeat(9, 1fr); gap: 3px 4px; margin: 12px 0 4px; max-width: 980px; }
.legend-step { display: flex; align-items: center; gap: 5px; font: 12px "DejaVu Sans Mono", monospace; white-space: nowrap; }
.legend-step .swatch { width: 18px; height: 14px; border: 1px solid #9aa3b2; flex: none; }
.legend-step.decade { font-weight: 700; }
.legend-step.decade .swatch { outline: 2px solid var(--ink); outline-offset: 1px; }
.legend-extra { display: flex; gap: 22px; font-size: 13px; margin: 6px 0; }
.legend-extra .swatch { display: inline-block; width: 18px; height: 14px; border: 1px solid #9aa3b2; vertical-align: -2px; margin-right: 5px; }
.plots { display: flex; flex-wrap: wrap; gap: 12px; }
svg.plot { background: #fff; border: 1px solid var(--line); font: 11px system-ui, "DejaVu Sans", sans-serif; }
.plot-frame { fill: none; stroke: #9aa3b2; }
.grid { stroke: #eceff4; }
.tick { fill: var(--muted); }
.axis-label { fill: var(--ink); font-size: 12px; }
.plot-title { font-weight: 600; font-size: 13px; fill: var(--ink); }
.series { fill: none; stroke-width: 1.6; }
table.data { border-collapse: collapse; font-variant-numeric: tabular-nums; font-size: 13.5px; margin: 6px 0; }
table.data th, table.data td { border-bottom: 1px solid var(--line); padding: 3px 10px; text-align: right; }
table.data th { background: var(--card); font-weight: 600; }
table.data td.text, table.data th.text { text-align: left; }
table.tiles td { padding: 2px 6px; font: 12px "DejaVu Sans Mono", monospace; }
pre.echo { background: var(--card); border: 1px solid var(--line); padding: 8px 12px; overflow-x: auto; font-size: 12.5px; white-space: pre-wrap; word-break: break-all; }
.scroll { overflow-x: auto; max-width: 100%; }
a { color: var(--accent); }
.failed { color: var(--warn); }
)";

}  // namespace

// The title passes through escaped() because it lands in markup. The style text goes in as it is:
// browsers do not decode entities inside a style element, so escaping its quotes would break the
// font names. The page declares UTF-8, so content added after this must be in that encoding.
std::string pageStart(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + escaped(title) +
         "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<main>\n";
}

// Closes the elements pageStart left open, innermost first, so it goes in once, after the last of
// the content.
std::string pageEnd() { return "</main>\n</body>\n</html>\n"; }

}  // namespace report
