/*
 * Writes a timeline layout as one self-contained HTML page whose markup carries times and text,
 * not positions. A first pass over the layout takes the counts for the summary; then the lanes go
 * out as SVG groups, with times in data attributes and trace lines in title elements. The embedded
 * script reads those back, adds the rectangles and labels, and places them for the window and the
 * chosen range. Attribute names, element ids and child order are therefore a contract between the
 * C++ and the script strings, and both sides must change together.
 */
#include "sim/timeline_html.h"

#include <algorithm>
#include <new>
#include <ostream>

#include "sim/recording_engine.h"
#include "sim/timeline_text.h"

namespace zel::sim {

namespace {

// For strings that end up between double quotes in a tag. Text between tags calls pageText without
// the flag, so pick the form by where the string lands.
std::string attribute(const std::string& s) { return pageText(s, true); }

// formatSeconds takes nanoseconds while the layout holds milliseconds, so 1500 ms goes in as
// 1'500'000'000. The product fits an int64_t up to about 9.2e12 ms, some 292 years, far beyond
// times that were themselves rounded from 64-bit nanoseconds.
std::string seconds(int64_t ms) { return formatSeconds(ms * 1'000'000); }

// Written raw into the style element, so it must not contain a closing style tag, nor the raw
// string's own end marker. It counts towards kPageFrameBytes together with the scripts. A rule
// that is to win over `#timeline text` needs the id as well, as `#timeline .group` has, because a
// class alone ranks below an id. The quiet band takes no pointer events, so marks and spans under
// it still answer to hovering. The hover outline names rect.tick because a mark also holds the
// rectangles drawn for its caret and selection.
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
#timeline text { font-size: 11px; fill: #1a202c; white-space: pre; }
#timeline .lane-name { font-weight: 600; }
.lane-back { fill: #f7fafc; }
.grid { stroke: #e2e8f0; }
.axis text { fill: #4a5568; }
.quiet { fill: #edf2f7; fill-opacity: .7; stroke: #cbd5e0; stroke-dasharray: 3 3;
         pointer-events: none; }
#timeline .quiet-label { fill: #718096; font-style: italic; }
#timeline .span text { fill: #fff; font-weight: 600; pointer-events: none; }
.span:hover rect, .mark:hover rect.tick { stroke: #1a202c; stroke-width: 1.5; }
#timeline .group { font-style: italic; fill: #4a5568; }
#timeline .count { font-weight: 600; }
#timeline .text { font-family: ui-monospace, 'DejaVu Sans Mono', monospace; }
.sel-back { fill: #90cdf4; }
.caret { fill: #2b6cb0; }
.marked-line { fill: #d53f8c; }
.steps { fill: none; stroke: #b7791f; stroke-width: 2; }
.brush { fill: #3182ce; fill-opacity: .15; stroke: #3182ce; }
#info { border-top: 1px solid #cbd5e0; margin-top: 6px; padding-top: 6px; min-height: 4em; }
#info pre { margin: 0; white-space: pre-wrap; word-break: break-all; font-size: 12px; }
#info .text { font-family: ui-monospace, monospace; background: #edf2f7; padding: 0 3px; }
#info .sel { background: #90cdf4; }
#info .caret { border-left: 2px solid #2b6cb0; }
#info .marked { text-decoration: underline 2px #d53f8c; }
)css";

// Runs before the rest of the body is parsed, so that an error in the main script further down,
// which would leave the chart blank, is shown at the top of the page. It looks its box up at once,
// so the box must come before it. The listener captures (the `true`) because load failures of
// elements do not bubble up to the window; those are told from script errors by their target,
// which is an element and not the window.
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
// data-e, so zooming only moves, resizes and relabels what is already there.
const char* const kScript = R"js(
(function () {
  'use strict';
  var NS = 'http://www.w3.org/2000/svg';
  var svg = document.getElementById('timeline');
  var end = Math.max(1, +svg.dataset.end);
  // The axis spans the activity; a long quiet tail after it is drawn short, at the right.
  var last = Math.min(end, +svg.dataset.active + Math.max(100, 0.02 * +svg.dataset.active));
  var quiet = end - last > Math.max(500, 0.1 * last);
  if (!quiet) last = end;
  var GUTTER = 178, RIGHT = 14, AXIS = 22, GAP = 5, TAIL = 84, ROW = 13, TICK = 10;
  var SPANS = { state: 26, keyboard: 20, height: 40 }, INLINE = 20;
  // Lanes whose labels stand below their ticks, in this many rows; the others count beside them.
  var ROWS = { traits: 2, scenario: 3, onTextEditUpdate: 2, log: 1, credentials: 1 };
  var STATE = { Hidden: '#718096', PendingShow: '#d69e2e', Shown: '#38a169',
                PendingHide: '#dd6b20', SwitchingView: '#805ad5' };
  var ANIMATION = { show: '#4299e1', hide: '#ed8936' };
  var MARK = { traits: '#553c9a', scenario: '#2b6cb0', onKeyboardShow: '#2f855a',
               onKeyboardHide: '#c05621', onTextEditUpdate: '#6b46c1',
               onCompositionChanged: '#d53f8c', onKeyboardDone: '#2c7a7b',
               onKeyboardNext: '#319795', onKeyboardCancel: '#e53e3e',
               onSpecialKeyPressed: '#975a16', onKeyboardHeightChanged: '#b7791f',
               onHardwareKeyboardChanged: '#2d3748', log: '#4a5568', credentials: '#9c4221' };
  var from = 0, to = last, width = 0, mainRight = 0, tail = false;

  function el(name, attrs, parent) {
    var e = document.createElementNS(NS, name);
    for (var k in attrs) e.setAttribute(k, attrs[k]);
    if (parent) parent.appendChild(e);
    return e;
  }
  function x(t) {
    if (t <= to || !tail) return GUTTER + (t - from) / (to - from) * (mainRight - GUTTER);
    return mainRight + (t - to) / Math.max(1, end - to) * TAIL;
  }
  function fmt(t) { return (t / 1000).toFixed(3); }
  function plural(n, one) { return n + ' ' + one + (n === 1 ? '' : 's'); }

  // A reported text as drawn, from [text, offset, length, start, end, markedStart, markedEnd]:
  // its units kept, whether it is cut before or after them, the selection and the marked range
  // among them. Line breaks and tabs show as signs of one unit each, so positions stay.
  function textOf(entry) {
    var o = entry[1];
    function at(p) { return p < 0 ? -1 : Math.max(0, Math.min(entry[0].length, p - o)); }
    var s = at(Math.min(entry[3], entry[4])), e = at(Math.max(entry[3], entry[4]));
    var units = entry[0].replace(/\n/g, '\u21b5').replace(/\r/g, '\u240d').replace(/\t/g, '\u21e5');
    return { units: units, cutBefore: o > 0, cutAfter: o + entry[0].length < entry[2],
             s: s, e: e, ms: entry[5] < 0 ? -1 : at(entry[5]), me: entry[5] < 0 ? -1 : at(entry[6]) };
  }
  // A text update mark's texts, each from data-texts or, where that holds null, its line.
  function textEntries(m) {
    var given = m.dataset.texts ? JSON.parse(m.dataset.texts) : [];
    var lines = m.querySelector('title').textContent.split('\n');
    return lines.map(function (line, k) {
      if (given[k]) return given[k];
      var j = {};
      try { j = JSON.parse(line); } catch (err) {}
      var text = typeof j.text === 'string' ? j.text : '';
      return [text, 0, text.length, +j.selectionStart || 0, +j.selectionEnd || 0, -1, -1];
    });
  }
  function isLow(u) { return u >= 0xdc00 && u <= 0xdfff; }
  // At most k units of the text around its selection, with an ellipsis where it is cut.
  function shortForm(t, k) {
    var n = t.units.length, a = 0, b = n;
    if (n > k) {
      var centre = t.e - t.s <= k ? (t.s + t.e) >> 1 : t.e;
      a = Math.max(0, Math.min(n - k, centre - (k >> 1)));
      b = a + k;
      if (a > 0 && isLow(t.units.charCodeAt(a))) ++a;
      if (b < n && isLow(t.units.charCodeAt(b))) --b;
    }
    var lead = t.cutBefore || a > 0 ? '\u2026' : '', trail = t.cutAfter || b < n ? '\u2026' : '';
    function rel(p) { return p < 0 ? -1 : Math.max(0, Math.min(b, p) - a) + lead.length; }
    return { text: lead + t.units.slice(a, b) + trail, s: rel(t.s), e: rel(t.e),
             ms: rel(t.ms), me: t.ms < 0 ? -1 : rel(t.me), units: b - a };
  }

  // Build once: every lane's background and name, and each mark's tick and label.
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
  var texts = [];  // every text update shown, by its number
  var y = AXIS, labels = [], spanNames = [];
  lanes.forEach(function (lane) {
    var name = lane.dataset.lane;
    var rows = ROWS[name] || 0;
    var h = SPANS[name] || (rows ? 4 + TICK + rows * ROW + 2 : INLINE);
    lane.setAttribute('transform', 'translate(0,' + y + ')');
    lane.insertBefore(el('rect', { 'class': 'lane-back', x: 0, y: 0, height: h }),
                      lane.firstChild);
    var title = el('text', { 'class': 'lane-name', x: 6, y: h / 2 + 4 });
    title.textContent = lane.dataset.title || name;
    lane.insertBefore(title, lane.children[1] || null);
    lane._h = h;
    lane._rows = rows;
    lane._spans = Array.prototype.slice.call(lane.querySelectorAll('.span'));
    lane._spans.forEach(function (s) {
      var colour = s.dataset.hidden ? '#cbd5e0'
                 : STATE[s.dataset.state] || ANIMATION[s.dataset.kind] || '#a0aec0';
      el('rect', { y: 2, height: h - 4, rx: 2, fill: colour,
                   'fill-opacity': s.dataset.cut ? 0.45 : 1 }, s);
      var t = el('text', { y: h / 2 + 4 }, s);
      t.textContent = s.dataset.state || (s.dataset.hidden ? s.dataset.hidden + ' not shown' : '');
      spanNames.push(t);
    });
    lane._marks = Array.prototype.slice.call(lane.querySelectorAll('.mark')).map(function (m, i) {
      var mark = { g: m, t: +m.dataset.t, e: m.dataset.e ? +m.dataset.e : null, i: i,
                   count: +(m.dataset.count || 1), hidden: +(m.dataset.hidden || 0) };
      mark.tick = el('rect', { 'class': 'tick', y: 2, width: 3,
                               height: rows ? TICK : h - 4,
                               fill: mark.hidden ? '#a0aec0' : MARK[name] || '#2d3748' }, m);
      if (mark.hidden) {
        mark.full = plural(mark.hidden, 'line') + ' not shown';
        mark.names = ['not shown'];
      } else if (name === 'onTextEditUpdate' && m.dataset.i) {
        var entries = textEntries(m);
        entries.forEach(function (entry, k) { texts[+m.dataset.i + k] = entry; });
        mark.text = textOf(entries[entries.length - 1]);
        mark.prefix = mark.count > 1 ? '\u00d7' + mark.count + ' ' : '';
        mark.full = mark.prefix + shortForm(mark.text, mark.text.units.length + 1).text;
        mark.names = ['text'];
      } else {
        mark.full = m.dataset.label || '';
        mark.names = m.dataset.label ? [m.dataset.label] : [];
      }
      if (mark.count > 1 && !mark.text) mark.full += (mark.full ? ' ' : '') + '\u00d7' + mark.count;
      if (mark.full) {
        mark.label = el('text', { 'class': 'label' + (mark.text ? ' text' : '') +
                                           (rows ? '' : ' count') }, m);
        mark.label.textContent = mark.full;
        labels.push(mark);
      }
      return mark;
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
  // Every label's width, read once after all are written, so the page lays out once.
  labels.forEach(function (m) {
    m.width = m.label.getComputedTextLength();
    m.unit = m.width / Math.max(1, m.full.length);
  });
  spanNames.forEach(function (t) { t._w = t.getComputedTextLength(); });
  var probe = el('text', {}, svg);
  probe.textContent = 'abcdefghijklmnopqrstuvwxyz, \u00d70123456789';
  var CHAR = probe.getComputedTextLength() / probe.textContent.length;
  svg.removeChild(probe);
  // The quiet tail, over the lanes: what runs on through it (a state, the height) shows paler.
  var band = el('rect', { 'class': 'quiet', y: AXIS - 4, height: y - AXIS }, svg);
  var brush = el('rect', { 'class': 'brush', y: 0, height: y, visibility: 'hidden' }, svg);
  svg.setAttribute('height', y + 4);

  // What a crowd of marks says in one label: its lines and what they are, or (brief) only how
  // many lines.
  function groupLabel(name, marks, brief) {
    var lines = 0, kinds = {}, order = [];
    marks.forEach(function (m) {
      lines += m.hidden || m.count;
      m.names.forEach(function (n) {
        if (!(n in kinds)) { kinds[n] = 0; order.push(n); }
        kinds[n] += m.count;
      });
    });
    if (name === 'onTextEditUpdate') {
      var lastText = marks[marks.length - 1].text;
      return plural(lines, 'text') + (lastText && !brief ? ', then ' + shortForm(lastText, 10).text : '');
    }
    if (!ROWS[name] || brief) return plural(lines, 'line');
    var shown = order.slice(0, 3).map(function (n) {
      return n + (kinds[n] > 1 && order.length > 1 ? ' \u00d7' + kinds[n] : '');
    });
    return plural(lines, 'line') + ': ' + shown.join(', ') +
           (order.length > 3 ? ' +' + (order.length - 3) : '');
  }

  // Places each label: in the first row where it overlaps none, whole or (a text) in a short
  // form that fits before the next labels; a label with no room joins the nearest before it in
  // one that names how many lines it stands for and their kinds. Nothing is left unsaid.
  function placeLabels(lane, right) {
    var rows = Math.max(1, lane._rows), free = [], groups = [];
    for (var r = 0; r < rows; ++r) { free.push(-Infinity); groups.push(null); }
    var shown = lane._marks.filter(function (m) { return m.label && !m.out; });
    shown.forEach(function (m, k) {
      m.group = null;
      var ahead = shown[k + rows];
      var lx = m.x + (lane._rows ? 1 : 5);
      var room = (ahead ? ahead.x - 4 : right) - lx;
      var text = m.full, w = m.width, form = null;
      if (w > room && m.text) {
        var units = Math.floor(room / m.unit) - m.prefix.length - 1;
        if (units >= 3) {
          form = shortForm(m.text, units);
          text = m.prefix + form.text;
          w = text.length * m.unit;
        }
      }
      // Near the right edge a label ends there, left of its tick if need be.
      if (!ahead && lx + w > right) lx = Math.max(GUTTER, right - w);
      var row = -1;
      for (var r = 0; r < rows; ++r) if (free[r] <= lx) { row = r; break; }
      if (row >= 0 && (w <= room || !ahead)) {
        m.form = form;
        m.lx = lx;
        m.row = row;
        m.shownText = text;
        groups[row] = { lead: m, marks: [m], row: row, after: free[row] };
        free[row] = lx + w + 6;
        return;
      }
      // No room: with every row taken, into the latest group; else it leads one of its own,
      // which those crowding it join.
      var g = null;
      if (row < 0) groups.forEach(function (c) { if (c && (!g || c.lead.x > g.lead.x)) g = c; });
      if (!g) {
        if (row < 0) row = free.indexOf(Math.min.apply(null, free));
        g = groups[row] = { lead: m, marks: [], row: row, after: free[row] };
        m.lx = lx;
        m.row = row;
      }
      g.marks.push(m);
      m.group = g;
      g.lead.group = g;
      g.lead.form = null;
      if (g.marks.length > 1) {
        var said = groupLabel(lane.dataset.lane, g.marks, false);
        if (g.lead.lx + said.length * CHAR > right) said = groupLabel(lane.dataset.lane, g.marks, true);
        // At the right edge it may start earlier, but not over the label before it.
        g.lead.lx = Math.max(GUTTER, g.after, Math.min(g.lead.lx, right - said.length * CHAR));
        g.lead.shownText = said;
        free[g.row] = g.lead.lx + said.length * CHAR + 6;
      } else {
        g.lead.shownText = m.full;
        free[g.row] = g.lead.lx + m.width + 6;
      }
    });
    // Write them: a group's label at its lead, those it stands for hidden and pointing to it.
    shown.forEach(function (m) {
      var lead = m.group ? m.group.lead : m;
      var p = m.label;
      p.style.display = lead === m ? '' : 'none';
      m.g.removeAttribute('data-grouped');
      m.g.removeAttribute('data-in-group');
      if (m.group && lead === m) m.g.setAttribute('data-grouped', m.group.marks.length);
      if (lead !== m) m.g.setAttribute('data-in-group', lead.i);
      if (lead !== m) return;
      var grouped = m.group && m.group.marks.length > 1;
      p.setAttribute('class', 'label' + (grouped ? ' group' : m.text ? ' text' : '') +
                              (lane._rows ? '' : ' count'));
      if (p.textContent !== m.shownText) p.textContent = m.shownText;
      p.setAttribute('x', m.lx);
      p.setAttribute('y', lane._rows ? 4 + TICK + ROW * (m.row + 1) - 3 : lane._h / 2 + 4);
    });
    return shown.filter(function (m) { return m.text && !m.group; });
  }

  // The caret, the selection and the marked range under a drawn text, measured where it stands.
  function decorate(marks) {
    var parts = marks.map(function (m) {
      var f = m.form || shortForm(m.text, m.text.units.length + 1);
      var p = m.label, out = [];
      function at(i) {
        i += m.prefix.length;
        try { return i <= 0 ? 0 : p.getSubStringLength(0, Math.min(i, p.textContent.length)); }
        catch (err) { return 0; }
      }
      if (f.s === f.e) out.push(['caret', at(f.s) - 0.75, 1.5, -9, 11]);
      else out.push(['sel-back', at(f.s), at(f.e) - at(f.s), -9, 11]);
      if (f.ms >= 0 && f.me > f.ms) out.push(['marked-line', at(f.ms), at(f.me) - at(f.ms), 2, 1.5]);
      return out;
    });
    marks.forEach(function (m, k) {
      var y0 = +m.label.getAttribute('y');
      parts[k].forEach(function (d) {
        var r = el('rect', { 'class': 'deco ' + d[0], x: m.lx + d[1], width: Math.max(1, d[2]),
                             y: y0 + d[3], height: d[4] });
        m.g.insertBefore(r, d[0] === 'sel-back' ? m.label : null);
      });
    });
  }

  function layout() {
    width = Math.max(640, document.documentElement.clientWidth - 32);
    tail = quiet && to >= last - 0.5;
    mainRight = width - RIGHT - (tail ? TAIL : 0);
    svg.setAttribute('width', width);
    document.getElementById('from').value = fmt(from);
    document.getElementById('to').value = fmt(to);

    // The axis: a round step giving ticks at least 90 px apart; then the quiet tail.
    while (grid.firstChild) grid.removeChild(grid.firstChild);
    var span = to - from, step = 1;
    var steps = [1, 2, 5];
    for (var k = 0; step * (mainRight - GUTTER) / span < 90; ++k) {
      step = steps[k % 3] * Math.pow(10, Math.floor(k / 3));
    }
    var digits = step >= 1000 ? 0 : step >= 100 ? 1 : step >= 10 ? 2 : 3;
    for (var t = Math.ceil(from / step) * step; t <= to; t += step) {
      var gx = x(t);
      el('line', { 'class': 'grid', x1: gx, x2: gx, y1: AXIS - 4, y2: y }, grid);
      if (tail && gx > mainRight - 20) continue;  // the quiet tail's label stands there
      el('text', { x: gx, y: 13, 'text-anchor': 'middle' }, grid).textContent =
          (t / 1000).toFixed(digits) + ' s';
    }
    band.style.display = tail ? '' : 'none';
    if (tail) {
      band.setAttribute('x', mainRight + 2);
      band.setAttribute('width', TAIL - 2);
      el('text', { 'class': 'quiet-label', x: width - RIGHT, y: 13, 'text-anchor': 'end' },
         grid).textContent = 'quiet to ' + (end / 1000).toFixed(1) + ' s';
    }

    var drawn = [];
    lanes.forEach(function (lane) {
      lane.firstChild.setAttribute('width', width - RIGHT);
      lane._spans.forEach(function (s) {
        var a = Math.max(x(+s.dataset.t), GUTTER - 2), b = Math.min(x(+s.dataset.e), width - RIGHT);
        var r = s.firstElementChild.nextElementSibling;
        r.setAttribute('x', a); r.setAttribute('width', Math.max(1.5, b - a));
        s.style.display = b < GUTTER || a > width - RIGHT ? 'none' : '';
        var t = r.nextElementSibling;
        t.setAttribute('x', a + 4);
        t.style.display = b - a > t._w + 8 ? '' : 'none';
      });
      lane._marks.forEach(function (m) {
        // Lines not shown cover the time they span; any other mark is a tick at its instant.
        m.g.querySelectorAll('.deco').forEach(function (d) { d.remove(); });
        var mx = x(m.t), ex = m.e !== null ? x(m.e) : mx;
        m.out = ex < GUTTER - 2 || mx > width - RIGHT + 2;
        m.g.style.display = m.out ? 'none' : '';
        if (m.out) return;
        var a = Math.max(mx, GUTTER - 2);
        m.x = a;
        if (m.e !== null) {
          m.tick.setAttribute('x', a);
          m.tick.setAttribute('width', Math.max(3, Math.min(ex, width - RIGHT) - a));
        } else {
          m.tick.setAttribute('x', mx - 1.5);
        }
      });
      drawn = drawn.concat(placeLabels(lane, tail ? mainRight - 4 : width - RIGHT));
      if (lane._steps) {
        var h = lane._h, d = '', px = 0;
        lane._steps.forEach(function (s) {
          var sx = Math.min(Math.max(x(s[0]), GUTTER), width - RIGHT);
          var sy = h - 3 - s[1] / lane._max * (h - 8);
          d += (d ? 'L' + sx + ' ' + px + 'L' : 'M') + sx + ' ' + sy;
          px = sy;
        });
        var stop = Math.min(x(end), width - RIGHT);
        lane.querySelector('.steps').setAttribute('d', d + 'L' + stop + ' ' + px);
      }
    });
    decorate(drawn);
  }

  function zoomTo(a, b) {
    if (b < a) { var s = a; a = b; b = s; }
    var min = 10;
    if (b - a < min) { a = (a + b - min) / 2; b = a + min; }
    if (b - a > last) { a = 0; b = last; }
    if (a < 0) { b -= a; a = 0; }
    if (b > last) { a -= b - last; b = last; }
    from = Math.max(0, a); to = b;
    layout();
  }
  function t(clientX) {
    var r = svg.getBoundingClientRect(), px = clientX - r.left;
    if (tail && px > mainRight) return to;
    return from + (px - GUTTER) / (mainRight - GUTTER) * (to - from);
  }
  function button(id, f) { document.getElementById(id).addEventListener('click', f); }
  button('zoom-in', function () { var c = (from + to) / 2, h = (to - from) / 4; zoomTo(c - h, c + h); });
  button('zoom-out', function () { var c = (from + to) / 2, h = to - from; zoomTo(c - h, c + h); });
  button('zoom-fit', function () { zoomTo(0, last); });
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

  // The hovered mark's or span's lines; texts with their selection and marked range drawn in.
  var info = document.getElementById('info');
  function add(parent, tag, cls, text) {
    var e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    parent.appendChild(e);
    return e;
  }
  function drawText(parent, entry) {
    var t = textOf(entry), f = shortForm(t, t.units.length + 1), s = f.text;
    var cuts = [0, f.s, f.e, s.length];
    if (f.ms >= 0) cuts.push(f.ms, f.me);
    cuts = cuts.filter(function (c, i) { return cuts.indexOf(c) === i; }).sort(function (a, b) { return a - b; });
    var box = add(parent, 'span', 'text');
    for (var i = 0; i + 1 < cuts.length || i === 0; ++i) {
      var a = cuts[i], b = i + 1 < cuts.length ? cuts[i + 1] : a;
      if (a === f.s && f.s === f.e) add(box, 'span', 'caret', '\u200b');
      if (b <= a) continue;
      var cls = (a >= f.s && b <= f.e && f.s < f.e ? 'sel ' : '') +
                (f.ms >= 0 && a >= f.ms && b <= f.me ? 'marked' : '');
      add(box, 'span', cls.trim(), s.slice(a, b));
    }
    if (f.s === f.e && f.s === s.length && s.length) add(box, 'span', 'caret', '\u200b');
  }
  function show(target) {
    var title = target.querySelector('title');
    if (!title) return;
    info.textContent = '';
    var entries = target.dataset.i ? textEntries(target) : [];
    var follows = target.dataset.textOf ? JSON.parse(target.dataset.textOf) : [];
    var begin = +target.dataset.t, finish = target.dataset.e;
    if (target.classList.contains('span') && finish !== undefined) {
      add(info, 'pre', '', (target.dataset.state || target.dataset.kind || '') + ' from ' +
          fmt(begin) + ' to ' + fmt(+finish) + ' s (' + fmt(+finish - begin) + ' s)');
    }
    title.textContent.split('\n').forEach(function (line, i) {
      var pre = add(info, 'pre', '', line);
      var j = null;
      try { j = JSON.parse(line); } catch (err) { return; }
      if (j && j.callback === 'onTextEditUpdate' && entries[i]) {
        var d = add(pre, 'div');
        add(d, 'span', '', 'text ');
        drawText(d, entries[i]);
        add(d, 'span', '', ' selection ' + j.selectionStart + '\u2013' + j.selectionEnd +
            (entries[i][5] >= 0 ? ', marked ' + entries[i][5] + '\u2013' + entries[i][6] : ''));
      } else if (j && j.callback === 'onCompositionChanged') {
        var c = add(pre, 'div');
        if (j.start < 0) {
          add(c, 'span', '', 'no marked text: the composition ended');
          return;
        }
        add(c, 'span', '', 'marked text ' + j.start + '\u2013' + j.end + ' ');
        if (typeof follows[i] === 'number' && texts[follows[i]]) drawText(c, texts[follows[i]]);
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

// Each span is a group with a title as its first child. The script appends the bar and then its
// name after that title and later finds them again by sibling order, so an element added before or
// after the title here would be resized in place of the bar. `states` chooses between the
// attributes of the state lane and those of the keyboard lane.
void writeSpans(std::ostream& out, const std::vector<TimelineSpan>& spans, bool states) {
  for (const TimelineSpan& s : spans) {
    // Both ends are in milliseconds on the session's axis. A span that begins and ends in the same
    // millisecond is still visible, since the script draws it at least 1.5 px wide.
    out << "<g class=\"span\" data-t=\"" << s.begin << "\" data-e=\"" << s.end << '"';
    // Tested first because a span of left out ones has an empty name and line, so neither of the
    // other forms could describe it. The script draws it pale grey and labels it from data-hidden,
    // for example "12 not shown".
    if (s.hidden > 0) {
      out << " data-hidden=\"" << s.hidden << "\"><title>" << s.hidden
          << (states ? " state changes" : " keyboard animations")
          << " not shown: the page keeps within four times its trace plus 256 KiB";
    } else if (states) {
      // The name goes out as the key into the script's colour table and as the bar's text; a name
      // missing from that table gets a plain grey, so a new state needs an entry there to stand
      // out and to appear in the legend. The trace line becomes the title, which the script shows
      // when the span is hovered.
      out << " data-state=\"" << attribute(s.name) << "\"><title>" << pageText(s.line);
    } else {
      // The name is one of the fixed words "show" and "hide", so it goes out without escaping.
      // data-cut is written just for an unfinished animation, because the script tests for its
      // presence and then draws the bar at 0.45 opacity. A show cut short by a hide reads
      // "keyboard show animation, cut short".
      out << " data-kind=\"" << s.name << '"' << (s.finished ? "" : " data-cut=\"1\"")
          << "><title>keyboard " << s.name << " animation" << (s.finished ? "" : ", cut short");
    }
    // The three branches above each leave the title open, so this closes it for whichever one ran.
    out << "</title></g>\n";
  }
}

// The title holds the burst's lines separated by line breaks, and the script splits it there
// again. Line k of the title belongs to entry k of data-texts and data-text-of, so a line must not
// contain a raw line break and those arrays must keep one entry per line, or texts would show
// beside the wrong line.
void writeMark(std::ostream& out, const TimelineMark& m) {
  out << "<g class=\"mark\" data-t=\"" << m.at << '"';
  // A mark for left out lines has no lines, label or texts, so it is finished here. It is the one
  // kind of mark that gets data-e, and the script goes by that: with it the mark is a bar from
  // `at` to `until`, without it a tick at its instant.
  if (m.hidden > 0) {
    out << " data-e=\"" << m.until << "\" data-hidden=\"" << m.hidden << "\"><title>" << m.hidden
        << " lines from " << seconds(m.at) << " to " << seconds(m.until)
        << " s not shown: the page keeps within four times its trace plus 256 KiB</title></g>\n";
    return;
  }
  // Left out for a single line, where the script assumes 1, to save bytes in the usual case. A
  // burst of three lines gets data-count="3" and shows ×3 beside its tick.
  if (m.lines.size() > 1) out << " data-count=\"" << m.lines.size() << '"';
  // Without a label the script writes nothing beside the mark unless its count is above one. A
  // text update with data-i takes its drawn text from its entries instead.
  if (!m.label.empty()) out << " data-label=\"" << attribute(m.label) << '"';
  // Non-empty `texts` marks a burst of text updates, even if each entry in it is empty. data-i has
  // to be written in that case too: the script recognises text marks by it and files their texts
  // under consecutive numbers. With firstText 5 and three lines, they become texts 5, 6 and 7, the
  // numbers that composition marks refer to.
  if (!m.texts.empty()) {
    out << " data-i=\"" << m.firstText << '"';
    // When no entry says more than its line, the array is dropped and the script reads text and
    // selection from the JSON line in the title, so a short text is not written twice.
    if (std::any_of(m.texts.begin(), m.texts.end(),
                    [](const std::string& e) { return !e.empty(); })) {
      out << " data-texts=\"[";
      for (size_t i = 0; i < m.texts.size(); ++i) {
        // An entry is already a JSON array and is escaped for the attribute; the browser undoes
        // the escaping before the script parses the whole as JSON. An empty entry becomes null to
        // keep the positions aligned with the lines. For example, ["lo w",300,900,302,302,-1,-1]
        // holds units 300 to 303 of 900 with the caret at 302, so the script draws it after the
        // second kept unit (302 - 300 = 2), with an ellipsis at both ends and no marked range.
        out << (i ? "," : "") << (m.texts[i].empty() ? "null" : attribute(m.texts[i]));
      }
      out << "]\"";
    }
  }
  // Present for composition changes alone. Hovering such a mark makes the script look up the
  // numbered text and draw the marked range in it, which the composition line by itself does not
  // contain.
  if (!m.textOf.empty()) {
    out << " data-text-of=\"[";
    for (size_t i = 0; i < m.textOf.size(); ++i) {
      out << (i ? "," : "");
      // This asks whether the optional holds a number, not whether the number is nonzero: text
      // update 0 is a valid target and is written as 0. The script checks for a number before it
      // looks the text up, so null makes it show the range without a text.
      if (m.textOf[i]) {
        out << *m.textOf[i];
      } else {
        out << "null";
      }
    }
    out << "]\"";
  }
  // Ends the opening tag, so new data attributes have to be written above this. Browsers also show
  // an SVG title as a tooltip, and the lines remain readable in the page's source when the script
  // does not run.
  out << "><title>";
  // The break goes between lines and not after the last one; a trailing break would give the
  // script one more, empty line that has no entry in the arrays.
  for (size_t i = 0; i < m.lines.size(); ++i) out << (i ? "\n" : "") << pageText(m.lines[i]);
  out << "</title></g>\n";
}

// The longer caption for a lane whose bare name says too little, or null when the name will do. It
// changes the drawn caption alone: the script picks colours and label rows by data-lane, so
// captions can be reworded freely while lane names cannot.
const char* laneTitle(const std::string& name) {
  if (name == "traits") return "keyboard traits";
  if (name == "onTextEditUpdate") return "onTextEditUpdate: text";
  return nullptr;
}

// Writes straight to the stream, front to back, so the summary's numbers must be known before the
// first byte goes out. The strings built on the way, by pageText for instance, can run out of
// memory after part of the page is already written.
void writePage(const TimelineLayout& layout, const std::string& title, std::ostream& out) {
  // Shortened before it is escaped, because cutting escaped text could split an escape in two and
  // would count its characters as units of the title. The result is used between tags, in the page
  // title and in the heading, hence no attribute form.
  const std::string name = pageText(shortened(title, kShownUnits));
  // Starts from the lines that no mark or span accounts for; the loops below add those that marks
  // and spans stand for, so nothing is counted twice.
  size_t marks = 0, lines = 0, hidden = layout.leftOut;
  for (const TimelineLane& lane : layout.lanes) {
    marks += lane.marks.size();
    for (const TimelineMark& m : lane.marks) {
      // A mark for left out lines adds nothing here but still counts as a mark. Two bursts of 2
      // and 1 lines and a mark hiding 40 give "3 lines in 3 marks" and, if nothing else was left
      // out, "40 lines not shown".
      lines += m.lines.size();
      hidden += m.hidden;
    }
  }
  // Goes over pointers because a braced list of the vectors themselves would copy both. Left out
  // state changes and animations join the lines in the one total.
  for (const auto* spans : {&layout.states, &layout.animations}) {
    for (const TimelineSpan& s : *spans) hidden += s.hidden;
  }
  // The style and script strings go out unescaped, since browsers do not decode entities inside
  // those elements. The problems box stands directly before the script that looks it up. The span
  // counts are vector sizes, so a span standing for several left out ones counts once there, and
  // its contents appear in the number not shown. The summary paragraph stays open for the two
  // statements that follow.
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      << "<meta name=\"viewport\" content=\"width=device-width\">\n"
      << "<title>Keyboard session: " << name << "</title>\n<style>" << kStyle
      << "</style>\n</head><body>\n<div id=\"problems\" hidden></div>\n<script>" << kRecordProblems
      << "</script>\n"
      << "<h1>Keyboard session: " << name << "</h1>\n<p class=\"summary\">" << seconds(layout.end)
      << " s, the last line at " << seconds(layout.active) << " s; " << layout.states.size()
      << " state spans, " << layout.animations.size() << " keyboard animations, " << lines
      << " lines in " << marks << " marks";
  if (hidden > 0) out << ", " << hidden << " lines not shown to keep the page small";
  // Left empty for the script, which fills it from the same colour table that paints the state
  // bars, so the legend cannot disagree with them.
  out << "<span class=\"legend\"></span></p>\n";
  // The script looks these ids up without checking, so renaming one stops it before its first
  // layout. The inputs are in seconds, and the script converts. The svg's size is a placeholder
  // until then. data-end and data-active decide whether the end is drawn as a quiet tail: with
  // 60000 and 10000 the main axis stops at 10200 (2% past the last activity), and as the remaining
  // 49800 ms exceed a tenth of that, they are squeezed into a narrow band at the right.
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
      << "\" data-active=\"" << layout.active
      << "\">\n<g class=\"lane\" data-lane=\"state\" data-title=\"controller state\">\n";
  // The state, keyboard and height lanes are written even when empty, so they head the chart in
  // each page. Document order is the order from top to bottom, and the script takes their heights
  // from a table keyed by data-lane.
  writeSpans(out, layout.states, true);
  out << "</g>\n<g class=\"lane\" data-lane=\"keyboard\" data-title=\"keyboard animation\">\n";
  writeSpans(out, layout.animations, false);
  // The list opens with height 0 at time 0. This gives the line a starting point at the left edge
  // and keeps the list from being empty in a session that reported no height.
  out << "</g>\n<g class=\"lane\" data-lane=\"height\" data-title=\"height reported\">"
      << "<path class=\"steps\" data-steps=\"0:0";
  // Pairs of time and pixels, with the space before each pair: the script splits at spaces, and a
  // trailing one would yield a broken pair. Heights of 840 at 1200 ms and 0 at 3000 ms give "0:0
  // 1200:840 3000:0", drawn as level lines with upright jumps: 0 until 1.2 s, 840 until 3 s, then
  // 0 to the session's end. The largest value, here 840, scales the lane and is printed beside it.
  for (const TimelineHeightStep& h : layout.heights) out << ' ' << h.at << ':' << h.pixels;
  // The path is neither a mark nor a span, so hovering it leaves the info box alone and this title
  // serves as the browser's tooltip.
  out << "\"><title>the keyboard height reported to the engine, in pixels</title></path></g>\n";
  // These lanes appear in the layout's own order, below the three fixed ones. A lane name the
  // script does not know still works: it gets the default tick colour, a single-row height and a
  // count in place of labels.
  for (const TimelineLane& lane : layout.lanes) {
    out << "<g class=\"lane\" data-lane=\"" << attribute(lane.name) << '"';
    // Without data-title the script falls back to the lane's name as its caption.
    if (const char* laneName = laneTitle(lane.name)) out << " data-title=\"" << laneName << '"';
    out << ">\n";
    // The vector's order must be ascending in time. The script places labels from left to right in
    // document order and takes the marks that follow as the ones to the right, which limit the
    // room a label has.
    for (const TimelineMark& m : lane.marks) writeMark(out, m);
    out << "</g>\n";
  }
  // The main script comes last because it reads the svg, the controls and the info box as soon as
  // it runs; placed higher up it would not find them. Like the style, it goes out raw, so its text
  // must never contain a closing script tag, not even inside a string or comment.
  out << "</svg>\n<div id=\"info\">Hover a mark or a span to see its trace lines.</div>\n<script>"
      << kScript << "</script>\n</body></html>\n";
}

}  // namespace

// A false result means memory ran out, possibly midway, so the stream may hold the beginning of a
// page and the caller should not keep it. An empty layout is valid input and gives a page with the
// three fixed lanes, for which the script takes the axis as at least 1 ms long.
bool writeTimelineHTML(const TimelineLayout& layout, const std::string& title, std::ostream& out) {
  try {
    writePage(layout, title, out);
    // True says that the page was handed to the stream, not that the stream took it. Failed writes
    // set the stream's own error state, and so, by default, does memory running out inside its
    // buffer, because the standard output operators catch that themselves; a caller has to look at
    // the stream as well.
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace zel::sim
