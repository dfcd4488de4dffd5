#!/usr/bin/env python3
"""Opens the timelines of example scenarios in headless Chromium and checks what a user would see.

For each scenario: `zelkb play --timeline` must print the same trace as a plain play; the page,
loaded from file, must run without an uncaught exception or a failed load, fetch nothing, hold one
state span per state line of `--trace-state`, one mark per callback burst of the trace and one
traits mark per burst of `--trace-keyboard` lines; once laid out, every mark of a labelled lane
must say what it holds (its own label shown, or a crowd's label naming its lines shown at the mark
that leads it), every text update shown by itself must draw its text, and its 1600 x 900
screenshot must not be blank (at least 1 % of the pixels drawn, at least three colours).
Screenshots and DOM dumps are left in the work folder.

With --long-session it also checks a generated ten-minute session of 2,000 keystrokes, whose page
must stay within four times its trace plus 256 KiB. Exits 0 with a line starting "SKIPPED:" when
no Chromium is installed.

Time bounds only catch a hang: they are far beyond what a slow, busy machine needs.
"""

import argparse
import collections
import concurrent.futures
import html.parser
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

BROWSER_FLAGS = [
    "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--window-size=1600,900", "--enable-logging=stderr", "--v=0",
]


class Page(html.parser.HTMLParser):
    """The timeline's spans and marks per lane, each mark with its title and its labels, and the
    page's problem report."""

    def __init__(self):
        super().__init__()
        self.spans = collections.Counter()
        self.marks = collections.defaultdict(list)  # lane: [mark]
        self.fetches = []
        self.problems = ""
        self.quiet_label = False
        self.end = self.active = 0
        self._lanes = []  # the lane of each open <g>, or None
        self._mark = None  # the mark being read, and the <g> depth it opened at
        self._text = None  # the <text> being read, in a mark, or the quiet tail's
        self._in_title = False
        self._in_problems = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        for key in ("src", "href"):
            if key in a:
                self.fetches.append(f"<{tag} {key}={a[key]}>")
        classes = (a.get("class") or "").split()
        if tag == "svg" and a.get("id") == "timeline":
            self.end, self.active = int(a["data-end"]), int(a["data-active"])
        if tag == "g":
            lane = a.get("data-lane") if "lane" in classes else None
            self._lanes.append(lane)
            current = next((l for l in reversed(self._lanes) if l), None)
            if "span" in classes:
                self.spans[current] += 1
            if "mark" in classes:
                self._mark = ({"attrs": a, "title": "", "labels": []}, len(self._lanes))
                self.marks[current].append(self._mark[0])
        elif tag == "title" and self._mark:
            self._in_title = True
        elif tag == "text" and (self._mark or "quiet-label" in classes):
            self._text = {"classes": classes, "shown": "none" not in (a.get("style") or ""),
                          "text": ""}
            if self._mark:
                self._mark[0]["labels"].append(self._text)
            else:
                self.quiet_label = True
        if a.get("id") == "problems":
            self._in_problems = True

    def handle_endtag(self, tag):
        if tag == "g" and self._lanes:
            if self._mark and self._mark[1] == len(self._lanes):
                self._mark = None
            self._lanes.pop()
        if tag == "title":
            self._in_title = False
        if tag == "text":
            self._text = None
        if tag == "div":
            self._in_problems = False

    def handle_data(self, data):
        if self._in_problems:
            self.problems += data
        if self._in_title and self._mark:
            self._mark[0]["title"] += data
        if self._text is not None:
            self._text["text"] += data


def shown_label(mark):
    return next((l for l in mark["labels"] if "label" in l["classes"] and l["shown"]), None)


def label_problems(lane, marks):
    """Every mark of the lane says what it holds: its own label, or, crowded, a label at the mark
    that leads its crowd naming how many lines it stands for. A text update draws its text."""
    problems = []
    for i, mark in enumerate(marks):
        a = mark["attrs"]
        where = f"{lane} mark {i} at {a.get('data-t')} ms"
        count = int(a.get("data-count", a.get("data-hidden", "1")))
        if "data-in-group" in a:
            lead = marks[int(a["data-in-group"])]
            label = shown_label(lead)
            if "data-grouped" not in lead["attrs"] or label is None:
                problems.append(f"{where}: its crowd's label is not shown")
            elif not re.match(r"\d+ (lines?|texts?)\b", label["text"]):
                problems.append(f"{where}: its crowd's label {label['text']!r} names no count")
            continue
        label = shown_label(mark)
        needs = lane in LABELLED or count > 1
        if not needs:
            continue
        if label is None:
            problems.append(f"{where}: no label shown")
            continue
        text = label["text"]
        if "data-grouped" in a and int(a["data-grouped"]) > 1:
            if not re.match(r"\d+ (lines?|texts?)\b", text):
                problems.append(f"{where}: the crowd's label {text!r} names no count")
            continue
        if lane == "scenario":
            names = []
            for line in mark["title"].splitlines():
                name = json.loads(line).get("do")
                if name not in names:
                    names.append(name)
            if not text.startswith(names[0]):
                problems.append(f"{where}: label {text!r} does not name {names[0]!r}")
        elif lane == "onTextEditUpdate":
            last = json.loads(mark["title"].splitlines()[-1])
            drawn = re.sub(r"^\u00d7\d+ ", "", text).strip("\u2026")
            whole = last.get("text", "")
            for sign, char in (("\u21b5", "\n"), ("\u240d", "\r"), ("\u21e5", "\t")):
                drawn = drawn.replace(sign, char)
            if "text" not in label["classes"]:
                problems.append(f"{where}: the text {text!r} is not drawn as text")
            elif "\u2026(" not in whole and drawn not in whole:
                problems.append(f"{where}: draws {text!r}, not a part of {whole!r}")
        elif count > 1 and f"\u00d7{count}" not in text and "not shown" not in text:
            problems.append(f"{where}: label {text!r} does not count its {count} lines")
    return problems


# Lanes whose every mark has a label of its own; in the others a burst shows its count.
LABELLED = {"traits", "scenario", "onTextEditUpdate", "log", "credentials"}


def read_png(path):
    """Width, height and the rows of RGB(A) pixels of an 8-bit, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is not a PNG")
    pos, idat = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
    if depth != 8 or interlace != 0 or colour not in (2, 6):
        raise ValueError(f"{path}: unexpected PNG format (depth {depth}, colour type {colour})")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        line = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        elif kind == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + (left + prev[i]) // 2) & 255
        elif kind == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def picture_problems(path):
    width, height, bpp, rows = read_png(path)
    problems = []
    if (width, height) != (1600, 900):
        problems.append(f"screenshot is {width} x {height}, not 1600 x 900")
    colours = collections.Counter()
    for row in rows:
        colours.update(row[i:i + 3] for i in range(0, len(row), bpp))
    background, count = colours.most_common(1)[0]
    drawn = width * height - count
    if drawn < width * height / 100:
        problems.append(f"screenshot nearly blank: {drawn} of {width * height} pixels drawn")
    if len(colours) < 3:
        problems.append(f"screenshot has only {len(colours)} colours")
    return problems


def run(command, **kwargs):
    # A bound that only catches a hang: a busy two-core machine takes seconds, not minutes.
    return subprocess.run(command, capture_output=True, text=True, timeout=600, **kwargs)


def expected_counts(trace_with_state):
    """State lines; callback bursts (one per callback name and instant) per callback, and
    keyboard line bursts as "traits"."""
    states, bursts = 0, collections.defaultdict(set)
    for line in trace_with_state.splitlines():
        j = json.loads(line)
        if "state" in j:
            states += 1
        elif "callback" in j:
            bursts[j["callback"]].add(j["at"])
        elif "keyboard" in j:
            bursts["traits"].add(j["at"])
    return states, {name: len(instants) for name, instants in bursts.items()}


def write_long_session(path):
    """Ten minutes of a form filled in again and again: 250 fields of 8 keystrokes."""
    lines = ['{"do":"initialize"}', '{"do":"enableUpdates"}']
    at = 1.0
    for _ in range(250):
        lines.append(f'{{"at":{at:.1f},"do":"showKeyboard","text":"","configuration":{{}}}}')
        at += 0.6
        for key in "keyboard":
            lines.append(f'{{"at":{at:.1f},"do":"type","text":"{key}"}}')
            at += 0.2
        lines.append(f'{{"at":{at:.1f},"do":"hideKeyboard"}}')
        at += 0.2
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def check(zelkb, chromium, scenario, work, secrets):
    name = os.path.splitext(os.path.basename(scenario))[0]
    page, picture = os.path.join(work, name + ".html"), os.path.join(work, name + ".png")
    problems = []

    plain = run([zelkb, "play", scenario])
    drawn = run([zelkb, "play", scenario, "--timeline", page])
    traced = run([zelkb, "play", scenario, "--trace-state", "--trace-keyboard"])
    for result in (plain, drawn, traced):
        if result.returncode != 0:
            return [f"{' '.join(result.args)} exited with {result.returncode}: {result.stderr}"]
    if drawn.stdout != plain.stdout:
        problems.append("--timeline changed the trace on standard output")
    with open(page, encoding="utf-8") as f:
        text = f.read()
    problems += [f"the page holds the secret {s!r}" for s in secrets if s in text]
    size, bound = os.path.getsize(page), 4 * len(plain.stdout.encode()) + 256 * 1024
    if size > bound:
        problems.append(f"the page has {size} bytes, more than {bound}")
    states, callbacks = expected_counts(traced.stdout)

    with tempfile.TemporaryDirectory(prefix="zel-chromium-") as profile:
        flags = BROWSER_FLAGS + [f"--user-data-dir={profile}", f"--screenshot={picture}",
                                 "--dump-dom"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses root without it
        if os.path.exists(picture):
            os.remove(picture)
        browser = run([chromium] + flags + ["file://" + os.path.abspath(page)])
    with open(os.path.join(work, name + ".dom.html"), "w", encoding="utf-8") as f:
        f.write(browser.stdout)
    if browser.returncode != 0 or not os.path.exists(picture):
        return problems + [f"chromium exited with {browser.returncode}: {browser.stderr[-2000:]}"]
    # Chromium logs every console message, uncaught exceptions and failed loads among them.
    problems += [f"console: {m}" for m in re.findall(r":CONSOLE[^\]]*\] (.*)", browser.stderr)]

    dom = Page()
    dom.feed(browser.stdout)
    if dom.problems.strip():
        problems.append(f"the page reported: {dom.problems.strip()}")
    problems += [f"the page fetches {f}" for f in dom.fetches]
    if dom.spans["state"] != states:
        problems.append(f"{dom.spans['state']} state spans in the DOM, {states} state lines")
    for callback, count in callbacks.items():
        if len(dom.marks[callback]) != count:
            problems.append(f"{len(dom.marks[callback])} {callback} marks in the DOM, "
                            f"{count} expected")
    extra = {l for l in dom.marks if l and (l.startswith("on") or l == "traits")} - set(callbacks)
    problems += [f"unexpected lane {l}" for l in sorted(extra)]
    if not callbacks:
        problems.append("the trace has no callbacks to look for")
    for lane, marks in dom.marks.items():
        problems += label_problems(lane, marks)
    if not dom.marks["scenario"]:
        problems.append("no scenario lane")
    # A tail that takes a quarter of the session or more is drawn short, and says so.
    if dom.end - dom.active >= dom.end / 4 and not dom.quiet_label:
        problems.append("the quiet tail after the last line is not labelled")
    problems += picture_problems(picture)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zelkb", required=True)
    parser.add_argument("--chromium", default="", help="the browser; searched on PATH if empty")
    parser.add_argument("--work", required=True, help="folder for pages, screenshots, DOM dumps")
    parser.add_argument("--long-session", action="store_true",
                        help="also check a generated ten-minute session")
    parser.add_argument("--secret", action="append", default=[],
                        help="a text that no page may hold (a password the scenarios type)")
    parser.add_argument("scenarios", nargs="+")
    args = parser.parse_args()

    chromium = args.chromium or shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium or not os.path.exists(chromium):
        print("SKIPPED: no Chromium installed (scripts/setup installs Debian's chromium; "
              "-DZEL_CHROMIUM=PATH names another)")
        return 0
    os.makedirs(args.work, exist_ok=True)
    scenarios = list(args.scenarios)
    if args.long_session:
        scenarios.insert(0, os.path.join(args.work, "long_session.jsonl"))
        write_long_session(scenarios[0])
    # A browser each, as many as half the cores this may use: a small machine is not swamped.
    workers = max(1, min(3, len(os.sched_getaffinity(0)) // 2))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = pool.map(lambda s: (s, check(args.zelkb, chromium, s, args.work, args.secret)),
                           scenarios)
        failed = False
        for scenario, problems in results:
            print(f"{'FAIL' if problems else 'ok  '} {os.path.basename(scenario)}")
            for p in problems:
                print(f"     {p}")
            failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
