/*
 * Turns a finished layout into one HTML page, with the C++ writing data and scaffolding and an
 * embedded script doing the geometry. writeTimelineHTML first totals the layout for the summary,
 * then streams the head, controls and lanes, going through writeSpans for states and animations
 * and its own loop for marks. Times go out as raw milliseconds in data attributes and trace lines
 * as title text; in the browser the script reads those attributes, adds rectangles and labels to
 * the same groups, and repositions them on each zoom or resize. The element ids, class names and
 * data attribute names are the contract between markup, stylesheet and script, so a rename has to
 * be made in all three.
 */
#include "sim/timeline_html.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "sim/recording_engine.h"

namespace zel::sim {

namespace {

// The trace carries whatever the user typed. Quotes matter only in attribute values; text
// (the titles, which hold most of the page) keeps its JSON quotes as they are.
std::string escape(const std::string& s, bool attribute = false) {
  // A single pass over bytes. Multi-byte UTF-8 sequences go through unchanged, since their bytes
  // are all 0x80 or above and match none of the ASCII cases. As text, {"a":"<b"} changes only at
  // the angle bracket; as an attribute value its four double quotes become entities too.
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      // Without this case, typed text that happens to spell an entity, such as &lt; would be shown
      // as the character it names. The ampersands added by the other cases are not escaped again,
      // because the loop reads s and writes to out.
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        // The attribute values below are delimited by double quotes, so a raw one from the data
        // would end the value early.
        out += attribute ? "&quot;" : "\"";
        break;
      case '\'':
        out += attribute ? "&#39;" : "'";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// For values written between double quotes; plain escape would let a quote in the value through.
std::string attribute(const std::string& s) { return escape(s, true); }

// The layout counts milliseconds and formatSeconds takes nanoseconds, so 1500 becomes
// 1'500'000'000. The product fits in int64_t up to about 9.2e12 ms, some 292 years.
std::string seconds(int64_t ms) { return formatSeconds(ms * 1'000'000); }

// The duration is taken from the already rounded bounds, so it agrees with the two times printed
// before it: 1200 to 1450 ms gives 250 ms. The result is not escaped; writeSpans escapes it as a
// whole.
std::string spanTitle(const std::string& what, const TimelineSpan& s) {
  return what + " from " + seconds(s.begin) + " to " + seconds(s.end) + " s (" +
         seconds(s.end - s.begin) + " s)";
}

// The rule for span text repeats the #timeline id because a class-only selector would lose to
// "#timeline text" and leave the labels dark on their coloured bars. The text, sel, caret and
// marked classes appear nowhere in the static markup: the script's show() creates them in the info
// panel. A caret is the left border of a span that holds just a zero-width space. Disabling
// user-select keeps a zoom drag from selecting the labels.
const char* const kStyle = R"css(
:root { font: 13px/1.4 system-ui, sans-serif; color: #1a202c; background: #fff; }
body { margin: 12px 16px; }
h1 { font-size: 17px; margin: 0 0 2px; }
.summary { color: #4a5568; margin: 0 0 8px; }
#controls { display: flex; flex-wrap: wrap; gap: 6px; align-items: center; margin-bottom: 6px; }
#controls button { font: inherit; padding: 1px 9px; }
#controls input { font: inherit; width: 6em; }
.hint { color: #718096; }
.legend { display: inline-flex; gap: 10px; margin-left: 12px; }
.legend i { display: inline-block; width: 11px; height: 11px; margin-right: 3px;
            vertical-align: -1px; border-radius: 2px; }
#problems { background: #fed7d7; color: #742a2a; padding: 4px 8px; white-space: pre-wrap; }
#timeline { display: block; user-select: none; }
#timeline text { font-size: 11px; fill: #1a202c; }
.lane-name { font-weight: 600; }
.lane-back { fill: #f7fafc; }
.grid { stroke: #e2e8f0; }
.axis text { fill: #4a5568; }
#timeline .span text { fill: #fff; font-weight: 600; pointer-events: none; }
.span:hover rect, .mark:hover rect { stroke: #1a202c; stroke-width: 1.5; }
.count { font-weight: 600; }
.steps { fill: none; stroke: #b7791f; stroke-width: 2; }
.brush { fill: #3182ce; fill-opacity: .15; stroke: #3182ce; }
#info { border-top: 1px solid #cbd5e0; margin-top: 6px; padding-top: 6px; min-height: 4em; }
#info pre { margin: 0; white-space: pre-wrap; word-break: break-all; font-size: 12px; }
#info .text { font-family: ui-monospace, monospace; background: #edf2f7; padding: 0 3px; }
#info .sel { background: #90cdf4; }
#info .caret { border-left: 2px solid #2b6cb0; }
#info .marked { text-decoration: underline 2px #d53f8c; }
)css";

// Runs before the rest of the body is parsed, so it can catch a failure in the layout script at
// the end; its own #problems box must already exist by then. The listener asks for the capture
// phase because load errors of elements do not bubble up to window. For those the event's target
// is the element, while a script error has window itself as target, which is how the two messages
// are told apart. The box stays hidden until the first note.
const char* const kRecordProblems = R"js(
(function () {
  var box = document.getElementById('problems');
  function note(m) { box.hidden = false; box.textContent += m + '\n'; }
  window.addEventListener('error', function (e) {
    if (e.target && e.target !== window) {
      note('failed to load ' + (e.target.src || e.target.href || e.target.tagName));
    } else {
      note('script error: ' + e.message);
    }
  }, true);
  window.addEventListener('unhandledrejection', function (e) { note('script error: ' + e.reason); });
})();
)js";

// Lays the lanes out for the window and the chosen range. Every position comes from data-t and
// data-e, so zooming only moves and resizes what is already there.
const char* const kScript = R"js(
(function () {
  'use strict';
  var NS = 'http://www.w3.org/2000/svg';
  var svg = document.getElementById('timeline');
  var end = Math.max(1, +svg.dataset.end);
  var GUTTER = 178, RIGHT = 14, AXIS = 22, GAP = 5;
  var HEIGHTS = { state: 26, keyboard: 20, height: 52, scenario: 48 }, LANE = 20;
  var STATE = { Hidden: '#718096', PendingShow: '#d69e2e', Shown: '#38a169',
                PendingHide: '#dd6b20', SwitchingView: '#805ad5' };
  var ANIMATION = { show: '#4299e1', hide: '#ed8936' };
  var MARK = { scenario: '#2b6cb0', onKeyboardShow: '#2f855a', onKeyboardHide: '#c05621',
               onTextEditUpdate: '#6b46c1', onCompositionChanged: '#d53f8c',
               onKeyboardDone: '#2c7a7b', onKeyboardNext: '#319795', onKeyboardCancel: '#e53e3e',
               onSpecialKeyPressed: '#975a16', onKeyboardHeightChanged: '#b7791f',
               onHardwareKeyboardChanged: '#2d3748', log: '#4a5568', credentials: '#9c4221' };
  var from = 0, to = end, width = 0;

  function el(name, attrs, parent) {
    var e = document.createElementNS(NS, name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (parent) parent.appendChild(e);
    return e;
  }
  function x(t) { return GUTTER + (t - from) / (to - from) * (width - GUTTER - RIGHT); }
  function fmt(t) { return (t / 1000).toFixed(3); }

  // Build once: a background, a name and the drawn parts of every lane.
  var lanes = Array.prototype.slice.call(svg.querySelectorAll('g.lane'));
  var grid = el('g', { 'class': 'axis' });
  svg.insertBefore(grid, svg.firstChild);
  var legend = document.querySelector('.legend');
  Object.keys(STATE).forEach(function (name) {
    var item = document.createElement('span');
    var swatch = document.createElement('i');
    swatch.style.background = STATE[name];
    item.appendChild(swatch);
    item.appendChild(document.createTextNode(name));
    legend.appendChild(item);
  });
  var y = AXIS;
  lanes.forEach(function (lane) {
    var name = lane.dataset.lane;
    var h = HEIGHTS[name] || LANE;
    lane.setAttribute('transform', 'translate(0,' + y + ')');
    lane.insertBefore(el('rect', { 'class': 'lane-back', x: 0, y: 0, height: h }),
                      lane.firstChild);
    var label = el('text', { 'class': 'lane-name', x: 6, y: h / 2 + 4 });
    label.textContent = lane.dataset.title || name;
    lane.insertBefore(label, lane.children[1] || null);
    lane._h = h;
    lane.querySelectorAll('.span').forEach(function (s) {
      var colour = STATE[s.dataset.state] || ANIMATION[s.dataset.kind] || '#a0aec0';
      el('rect', { y: 2, height: h - 4, rx: 2, fill: colour,
                   'fill-opacity': s.dataset.cut ? 0.45 : 1 }, s);
      var t = el('text', { y: h / 2 + 4 }, s);
      t.textContent = s.dataset.state || '';
    });
    lane.querySelectorAll('.mark').forEach(function (m) {
      el('rect', { y: 2, width: 3, height: (name === 'scenario' ? 14 : h - 4),
                   fill: m.dataset.hidden ? '#a0aec0' : MARK[name] || '#2d3748' }, m);
      // A burst is counted beside its tick, after the scenario's label where it has one.
      var count = m.dataset.count ? ' \u00d7' + m.dataset.count : '';
      if (m.dataset.label) {
        el('text', { 'class': 'label' }, m).textContent = m.dataset.label + count;
      } else if (count) {
        el('text', { 'class': 'count', y: h / 2 + 4 }, m).textContent = count.slice(1);
      }
    });
    var steps = lane.querySelector('.steps');
    if (steps) {
      lane._steps = steps.dataset.steps.split(' ').map(function (p) {
        var v = p.split(':'); return [+v[0], +v[1]];
      });
      lane._max = Math.max.apply(null, lane._steps.map(function (s) { return s[1]; }).concat(1));
      el('text', { x: GUTTER - 6, y: 12, 'text-anchor': 'end' }, lane).textContent =
          lane._max + ' px';
    }
    y += h + GAP;
  });
  var brush = el('rect', { 'class': 'brush', y: 0, height: y, visibility: 'hidden' }, svg);
  svg.setAttribute('height', y + 4);

  function layout() {
    width = Math.max(640, document.documentElement.clientWidth - 32);
    svg.setAttribute('width', width);
    document.getElementById('from').value = fmt(from);
    document.getElementById('to').value = fmt(to);

    // The axis: a round step giving ticks at least 90 px apart.
    while (grid.firstChild) grid.removeChild(grid.firstChild);
    var span = to - from, step = 1;
    var steps = [1, 2, 5];
    for (var k = 0; step * (width - GUTTER - RIGHT) / span < 90; ++k) {
      step = steps[k % 3] * Math.pow(10, Math.floor(k / 3));
    }
    var digits = step >= 1000 ? 0 : step >= 100 ? 1 : step >= 10 ? 2 : 3;
    for (var t = Math.ceil(from / step) * step; t <= to; t += step) {
      var gx = x(t);
      el('line', { 'class': 'grid', x1: gx, x2: gx, y1: AXIS - 4, y2: y }, grid);
      el('text', { x: gx, y: 13, 'text-anchor': 'middle' }, grid).textContent =
          (t / 1000).toFixed(digits) + ' s';
    }

    lanes.forEach(function (lane) {
      lane.firstChild.setAttribute('width', width - RIGHT);
      var rows = [-Infinity, -Infinity];  // where each row of labels is free again
      lane.querySelectorAll('.span').forEach(function (s) {
        var a = Math.max(x(+s.dataset.t), GUTTER - 2), b = Math.min(x(+s.dataset.e), width);
        var r = s.firstElementChild.nextElementSibling;
        r.setAttribute('x', a); r.setAttribute('width', Math.max(1.5, b - a));
        s.style.display = b < GUTTER || a > width - RIGHT ? 'none' : '';
        var t = r.nextElementSibling;
        t.setAttribute('x', a + 4);
        t.style.display = b - a > t.textContent.length * 7 + 8 ? '' : 'none';
      });
      lane.querySelectorAll('.mark').forEach(function (m) {
        // Lines not shown cover the time they span; any other mark is a tick at its instant.
        var mx = x(+m.dataset.t), ex = m.dataset.e ? x(+m.dataset.e) : mx;
        var out = ex < GUTTER - 2 || mx > width - RIGHT + 2;
        m.style.display = out ? 'none' : '';
        if (out) return;
        var parts = m.querySelectorAll('rect, text');
        var a = Math.max(mx, GUTTER - 2);
        if (m.dataset.e) {
          parts[0].setAttribute('x', a);
          parts[0].setAttribute('width', Math.max(3, Math.min(ex, width - RIGHT) - a));
        } else {
          parts[0].setAttribute('x', mx - 1.5);
        }
        var p = parts[1];
        if (!p) return;
        // A label takes the first row where it overlaps no other and fits before the right
        // edge; with none free it hides. That of lines not shown may start anywhere on its span.
        var lx = m.dataset.e ? Math.min(Math.max(a, Math.min(rows[0], rows[1])), Math.max(a, ex))
                             : mx;
        var room = lx + 4 + p.textContent.length * 6.5 <= width;
        var row = !room ? -1 : rows[0] <= lx ? 0
                : rows[1] <= lx && p.classList.contains('label') ? 1 : -1;
        p.style.display = row < 0 ? 'none' : '';
        if (row < 0) return;
        p.setAttribute('x', lx + 4);
        if (p.classList.contains('label')) p.setAttribute('y', 29 + 13 * row);
        rows[row] = lx + 12 + p.textContent.length * 6.5;
      });
      if (lane._steps) {
        var h = lane._h, d = '', px = 0;
        lane._steps.forEach(function (s) {
          var sx = Math.min(Math.max(x(s[0]), GUTTER), width - RIGHT);
          var sy = h - 3 - s[1] / lane._max * (h - 8);
          d += (d ? 'L' + sx + ' ' + px + 'L' : 'M') + sx + ' ' + sy;
          px = sy;
        });
        lane.querySelector('.steps').setAttribute('d', d + 'L' + (width - RIGHT) + ' ' + px);
      }
    });
  }

  function zoomTo(a, b) {
    if (b < a) { var s = a; a = b; b = s; }
    var min = 10;
    if (b - a < min) { a = (a + b - min) / 2; b = a + min; }
    if (b - a > end) { a = 0; b = end; }
    if (a < 0) { b -= a; a = 0; }
    if (b > end) { a -= b - end; b = end; }
    from = Math.max(0, a); to = b;
    layout();
  }
  function t(clientX) {
    var r = svg.getBoundingClientRect();
    return from + (clientX - r.left - GUTTER) / (width - GUTTER - RIGHT) * (to - from);
  }
  function button(id, f) { document.getElementById(id).addEventListener('click', f); }
  button('zoom-in', function () { var c = (from + to) / 2, h = (to - from) / 4; zoomTo(c - h, c + h); });
  button('zoom-out', function () { var c = (from + to) / 2, h = to - from; zoomTo(c - h, c + h); });
  button('zoom-fit', function () { zoomTo(0, end); });
  button('pan-left', function () { var h = (to - from) / 2; zoomTo(from - h, to - h); });
  button('pan-right', function () { var h = (to - from) / 2; zoomTo(from + h, to + h); });
  ['from', 'to'].forEach(function (id) {
    document.getElementById(id).addEventListener('change', function () {
      zoomTo(1000 * +document.getElementById('from').value,
             1000 * +document.getElementById('to').value);
    });
  });
  var dragFrom = null;
  svg.addEventListener('mousedown', function (e) { dragFrom = e.clientX; e.preventDefault(); });
  window.addEventListener('mousemove', function (e) {
    if (dragFrom === null) return;
    var r = svg.getBoundingClientRect();
    brush.setAttribute('x', Math.min(dragFrom, e.clientX) - r.left);
    brush.setAttribute('width', Math.abs(e.clientX - dragFrom));
    brush.setAttribute('visibility', 'visible');
  });
  window.addEventListener('mouseup', function (e) {
    if (dragFrom === null) return;
    brush.setAttribute('visibility', 'hidden');
    if (Math.abs(e.clientX - dragFrom) > 4) zoomTo(t(dragFrom), t(e.clientX));
    dragFrom = null;
  });
  svg.addEventListener('wheel', function (e) {
    var c = t(e.clientX), f = e.deltaY > 0 ? 1.25 : 0.8;
    if (c < from || c > to) return;
    e.preventDefault();
    zoomTo(c - (c - from) * f, c + (to - c) * f);
  }, { passive: false });
  window.addEventListener('resize', layout);

  // The hovered mark's or span's lines; texts with their selection and composition drawn in.
  var info = document.getElementById('info');
  function add(parent, tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    parent.appendChild(e);
    return e;
  }
  function show(target) {
    var title = target.querySelector('title');
    if (!title) return;
    info.textContent = '';
    // A composition's text: that of the text update that followed it in the trace.
    var texts = target.dataset.texts ? JSON.parse(target.dataset.texts) : [];
    title.textContent.split('\n').forEach(function (line, i) {
      var pre = add(info, 'pre', '', line);
      var j = null;
      try { j = JSON.parse(line); } catch (err) { return; }
      if (j && typeof j.text === 'string' && typeof j.selectionStart === 'number') {
        var a = Math.min(j.selectionStart, j.selectionEnd), b = Math.max(j.selectionStart, j.selectionEnd);
        var s = add(pre, 'div');
        add(s, 'span', '', 'text ');
        var box = add(s, 'span', 'text');
        add(box, 'span', '', j.text.slice(0, a));
        add(box, 'span', a === b ? 'caret' : 'sel', j.text.slice(a, b) || '\u200b');
        add(box, 'span', '', j.text.slice(b));
        add(s, 'span', '', ' selection ' + j.selectionStart + '\u2013' + j.selectionEnd);
      } else if (j && j.callback === 'onCompositionChanged') {
        var c = add(pre, 'div');
        if (j.start < 0) {
          add(c, 'span', '', 'no marked text: the composition ended');
          return;
        }
        add(c, 'span', '', 'marked text ' + j.start + '\u2013' + j.end + ' ');
        var text = texts[i];
        if (typeof text === 'string') {
          var marked = add(c, 'span', 'text');
          add(marked, 'span', '', text.slice(0, j.start));
          add(marked, 'span', 'marked', text.slice(j.start, j.end));
          add(marked, 'span', '', text.slice(j.end));
        }
      }
    });
  }
  svg.addEventListener('mouseover', function (e) {
    var target = e.target.closest && e.target.closest('.mark, .span');
    if (target) show(target);
  });

  layout();
})();
)js";

// The `states` flag selects both the attributes and the title. A state span's title has the trace
// line first and the readable summary on a second line: the script splits it at the newline and
// tries each part as JSON, so the summary simply fails to parse and is shown as it is. An
// animation has no trace line and gets the summary alone.
void writeSpans(std::ostream& out, const std::vector<TimelineSpan>& spans, bool states) {
  for (const TimelineSpan& s : spans) {
    // The title has to stay the first child of the group. The script appends a rectangle and a
    // text after it and later finds them as the title's next siblings, so another element written
    // here would be resized in place of the bar.
    out << "<g class=\"span\" data-t=\"" << s.begin << "\" data-e=\"" << s.end << '"';
    if (states) {
      out << " data-state=\"" << attribute(s.name) << "\"><title>" << escape(s.line) << '\n'
          << escape(spanTitle(s.name, s));
    } else {
      // The script tests data-cut for being a non-empty string, and "0" would pass that test, so a
      // finished animation leaves the attribute out. One that was cut short is drawn at 0.45
      // opacity.
      out << " data-kind=\"" << s.name << '"' << (s.finished ? "" : " data-cut=\"1\"") << "><title>"
          << escape(spanTitle("keyboard " + s.name + " animation", s) +
                    (s.finished ? "" : ", cut short"));
    }
    out << "</title></g>\n";
  }
}

}  // namespace

// Everything is streamed in document order, and that order matters: the scripts run as soon as
// they are parsed and look up their elements by id at once. The problem box therefore precedes the
// first script, and the controls, chart and info panel precede the last.
void writeTimelineHTML(const TimelineLayout& layout, const std::string& title, std::ostream& out) {
  // Totalled before any output because the summary stands above the lanes. A mark for lines left
  // out counts as a mark but adds nothing to `lines`: a burst of 3, a single line and a mark
  // hiding 40 give 3 marks, 4 lines and 40 not shown.
  size_t marks = 0, lines = 0, hidden = 0;
  for (const TimelineLane& lane : layout.lanes) {
    marks += lane.marks.size();
    for (const TimelineMark& m : lane.marks) {
      lines += m.lines.size();
      hidden += m.hidden;
    }
  }
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width\">\n"
      << "<title>Keyboard session: " << escape(title) << "</title>\n<style>" << kStyle
      << "</style>\n</head><body>\n<div id=\"problems\" hidden></div>\n<script>" << kRecordProblems
      << "</script>\n"
      << "<h1>Keyboard session: " << escape(title) << "</h1>\n<p class=\"summary\">"
      << seconds(layout.end) << " s, " << layout.states.size() << " state spans, "
      << layout.animations.size() << " keyboard animations, " << lines << " lines in " << marks
      << " marks";
  if (hidden > 0) out << ", " << hidden << " scenario lines not shown";
  // Left empty here; the script fills the legend from its own table of state colours.
  out << "<span class=\"legend\"></span></p>\n";
  // The button and input ids are bound by the script. The inputs hold seconds, which it multiplies
  // by 1000 before calling zoomTo; that widens ranges under 10 ms about their middle, so 500 to
  // 504 becomes 497 to 507, and then shifts or clips them to the session. The SVG's width and
  // height here are placeholders that the script replaces. It also raises an end of 0 to 1, so
  // that an empty session does not make the time scale divide by zero.
  out << "<div id=\"controls\">"
      << "<button id=\"zoom-in\" title=\"zoom in\">+</button>"
      << "<button id=\"zoom-out\" title=\"zoom out\">&minus;</button>"
      << "<button id=\"pan-left\" title=\"earlier\">&larr;</button>"
      << "<button id=\"pan-right\" title=\"later\">&rarr;</button>"
      << "<button id=\"zoom-fit\">whole session</button>"
      << "<label>from <input id=\"from\" type=\"number\" step=\"0.1\" min=\"0\"></label>"
      << "<label>to <input id=\"to\" type=\"number\" step=\"0.1\" min=\"0\"> s</label>"
      << "<span class=\"hint\">drag across the chart, or scroll over it, to zoom; hover a mark "
         "for its trace lines</span></div>\n"
      << "<noscript>The timeline is laid out by its script; every line is in the page's "
         "source.</noscript>\n"
      << "<svg id=\"timeline\" width=\"1600\" height=\"400\" data-end=\"" << layout.end
      << "\">\n<g class=\"lane\" data-lane=\"state\" data-title=\"controller state\">\n";
  // The script stacks lanes in the order it finds them, so the order of output from here on is the
  // order from top to bottom. The data-lane value selects height and colours; data-title, where
  // present, replaces it as the visible name.
  writeSpans(out, layout.states, true);
  out << "</g>\n<g class=\"lane\" data-lane=\"keyboard\" data-title=\"keyboard animation\">\n";
  writeSpans(out, layout.animations, false);
  // Steps are written as time:pixels pairs separated by spaces. The leading 0:0 draws height zero
  // until the first report and keeps the list from being empty. Reports of 300 px at 250 ms and 0
  // px at 900 ms give "0:0 250:300 900:0", which the script draws as level runs joined by vertical
  // jumps, the last run reaching the right edge. It scales by the largest height, but at least 1,
  // so a session of zero heights divides by 1.
  out << "</g>\n<g class=\"lane\" data-lane=\"height\" data-title=\"height reported\">"
      << "<path class=\"steps\" data-steps=\"0:0";
  for (const TimelineHeightStep& h : layout.heights) out << ' ' << h.at << ':' << h.pixels;
  out << "\"><title>the keyboard height reported to the engine, in pixels</title></path></g>\n";
  // A lane name missing from the script's tables still draws, with the default height and a dark
  // tick.
  for (const TimelineLane& lane : layout.lanes) {
    out << "<g class=\"lane\" data-lane=\"" << attribute(lane.name) << "\">\n";
    for (const TimelineMark& m : lane.marks) {
      out << "<g class=\"mark\" data-t=\"" << m.at << '"';
      // The script draws a multiplication sign and the number wherever this attribute exists, so a
      // single line goes without it. A mark for lines left out has no lines and gets none either.
      if (m.lines.size() > 1) out << " data-count=\"" << m.lines.size() << '"';
      // Scenario marks alone carry a label. The script has two rows for them and estimates 6.5 px
      // per character: a 12-letter label at x = 400 keeps the first row busy until 490, so a mark
      // at 450 moves to the second row, and one at 460 finds both taken and hides its label. Its
      // tick and title remain.
      if (lane.name == "scenario") out << " data-label=\"" << attribute(m.label) << '"';
      // The array runs parallel to m.lines, and the script picks the text for a title line by that
      // line's index. Entries without a text must therefore stay in as null: two lines of which
      // just the second was followed by an update "ab" give [null,"ab"].
      if (!m.texts.empty()) {
        nlohmann::json texts = nlohmann::json::array();
        // The test is for presence, not content: an empty text stays an empty string, and null
        // means that no update followed.
        for (const auto& text : m.texts) texts.push_back(text ? nlohmann::json(*text) : nullptr);
        // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler
        // would throw and leave the page half written. The JSON is escaped after dumping; the
        // browser undoes the escaping when it reads the attribute, so JSON.parse sees the original
        // quotes.
        out << " data-texts=\""
            << attribute(texts.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
            << '"';
      }
      // With data-e the script draws a bar from `at` to `until` instead of a tick, and lets the
      // label start anywhere along it. Nothing is dropped here: the count comes from the layout,
      // and the limit quoted in the title is fixed text that has to be kept in step with the
      // budget applied when scenario lines are recorded.
      if (m.hidden > 0) {
        out << " data-e=\"" << m.until << "\" data-hidden=\"" << m.hidden << "\"><title>"
            << m.hidden << " scenario lines from " << seconds(m.at) << " to " << seconds(m.until)
            << " s are not shown: the page keeps within four times its trace plus 256 KiB";
      } else {
        out << "><title>";
        // The newline goes between lines, not after each, since a trailing one would give the info
        // panel an extra empty entry. The position of a line in the title is also its index into
        // data-texts.
        for (size_t i = 0; i < m.lines.size(); ++i) out << (i ? "\n" : "") << escape(m.lines[i]);
      }
      out << "</title></g>\n";
    }
    out << "</g>\n";
  }
  // The script maps time to pixels linearly between a 178 px gutter for lane names and a 14 px
  // right margin. At a width of 1200 that leaves 1008 px, so with 0 to 10000 ms in view, 2500 ms
  // lands at 178 + 252 = 430. Grid steps run 1, 2, 5, 10 and so on until ticks are at least 90 px
  // apart, here 1000 ms. Shapes are created once, while layout() reruns for each new range. The
  // wheel scales both ends about the pointer, so the time under it stays put unless the range is
  // clamped.
  out << "</svg>\n<div id=\"info\">Hover a mark or a span to see its trace lines.</div>\n<script>"
      << kScript << "</script>\n</body></html>\n";
}

}  // namespace zel::sim
