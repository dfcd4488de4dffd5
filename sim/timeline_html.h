#pragma once
// A timeline layout as one self-contained HTML page: inline SVG, styles and script, nothing
// fetched. The page carries every mark's and span's lines as SVG <title> text (the hover text,
// readable by tools from the DOM) and its times as data-t and data-e (milliseconds); the script
// lays it out for the window, draws the labels and the texts, and zooms into a range.
//
// DOM: <svg id="timeline" data-end=MS data-active=MS> holds one <g class="lane" data-lane=NAME>
// per lane: "state" and "keyboard" hold <g class="span"> (data-state, or data-kind
// "show"/"hide"), "height" a step path, and the mark lanes ("traits", "scenario", each callback
// name, "log", "credentials") hold <g class="mark">, with data-count on a burst of more than one
// line and data-label on one the page names. Lines left out for the size bound are counted by a
// mark or span with data-hidden.

#include <iosfwd>
#include <string>

#include "sim/timeline.h"

namespace zel::sim {

// `title` names the session (the scenario's file name); it is escaped like everything else.
// False when memory ran out while writing: what was written is not a whole page.
bool writeTimelineHTML(const TimelineLayout& layout, const std::string& title, std::ostream& out);

}  // namespace zel::sim
