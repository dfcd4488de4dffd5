#pragma once
// A timeline layout as one self-contained HTML page: inline SVG, styles and script, nothing
// fetched. The page carries every mark's and span's lines as SVG <title> text (the hover text,
// readable by tools from the DOM) and its times as data-t and data-e (milliseconds); the script
// lays it out for the window and zooms into a range.
//
// DOM: <svg id="timeline" data-end=MS> holds one <g class="lane" data-lane=NAME> per lane: "state"
// and "keyboard" hold <g class="span"> (data-state, or data-kind "show"/"hide"), "height" a step
// path, and the mark lanes ("scenario", each callback name, "log", "credentials") hold
// <g class="mark">, with data-count on a burst of more than one line.

#include <iosfwd>
#include <string>

#include "sim/timeline.h"

namespace zel::sim {

// `title` names the session (the scenario's file name); it is escaped like everything else.
void writeTimelineHTML(const TimelineLayout& layout, const std::string& title, std::ostream& out);

}  // namespace zel::sim
