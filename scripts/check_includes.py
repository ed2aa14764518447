#!/usr/bin/env python3
"""Checks that the program's own #include "..." lines run one way.

A header and its source are one unit (controller/AddThread.h and .cpp). The check fails,
naming what it found, when
  - the units include each other round a circle;
  - a folder includes one that stands above it:
        app > controller > views > services, gui > config > common
    (services and gui stand side by side and do not include each other), which also
    means that nothing under views/ or gui/ includes a header of controller/.

  scripts/check_includes.py [source root]     exit 0 when clean, 1 otherwise
  scripts/check_includes.py --self-test       the check against a small tree of its own
"""
import contextlib
import io
import os
import re
import sys
import tempfile

FOLDERS = ["app", "controller", "views", "gui", "config", "common", "services"]
# What each folder may include besides itself.
MAY_INCLUDE = {
    "app": {"controller", "views", "services", "gui", "config", "common"},
    "controller": {"views", "services", "gui", "config", "common"},
    "views": {"services", "gui", "config", "common"},
    "services": {"config", "common"},
    "gui": {"config", "common"},
    "config": {"common"},
    "common": set(),
}
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def unit_of(path):
    return os.path.splitext(path)[0]


def folder_of(path):
    return path.split("/", 1)[0]


def read_edges(root):
    """unit -> {included unit: (file, line number, include text)}"""
    edges = {}
    for top in FOLDERS:
        for here, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith(SOURCES):
                    continue
                full = os.path.join(here, name)
                rel = os.path.relpath(full, root).replace(os.sep, "/")
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = resolve(root, rel, m.group(1))
                        if target and unit_of(target) != unit_of(rel):
                            edges.setdefault(unit_of(rel), {}).setdefault(
                                unit_of(target), (rel, number, m.group(1)))
    return edges


def resolve(root, including, text):
    """The included file relative to the root when it is one of ours, else None."""
    for candidate in (text, os.path.join(os.path.dirname(including), text)):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if folder_of(candidate) in FOLDERS and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def circles(edges):
    """The strongly connected parts with more than one unit (Tarjan, iterative)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges.get(start, {}))))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, {})))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    top = stack.pop()
                    on_stack.discard(top)
                    part.append(top)
                    if top == node:
                        break
                if len(part) > 1:
                    found.append(sorted(part))
    return found


def one_circle(edges, part):
    """A shortest way from the part's first unit round to itself, inside the part."""
    members = set(part)
    start = part[0]
    previous = {start: None}
    queue = [start]
    while queue:
        node = queue.pop(0)
        for child in sorted(edges.get(node, {})):
            if child == start:
                way = [node]
                while previous[way[-1]] is not None:
                    way.append(previous[way[-1]])
                return list(reversed(way)) + [start]
            if child in members and child not in previous:
                previous[child] = node
                queue.append(child)
    return part


def check(root):
    edges = read_edges(root)
    faults = 0

    for part in circles(edges):
        faults += 1
        way = one_circle(edges, part)
        print("include circle of %d units: %s" % (len(part), " ".join(part)))
        for a, b in zip(way, way[1:]):
            file, line, text = edges[a][b]
            print('  %s -> %s   (%s:%d #include "%s")' % (a, b, file, line, text))

    for unit in sorted(edges):
        for target, (file, line, text) in sorted(edges[unit].items()):
            a, b = folder_of(unit), folder_of(target)
            if a != b and b not in MAY_INCLUDE[a]:
                faults += 1
                print('%s:%d: %s/ may not include %s/ ("%s")' % (file, line, a, b, text))

    if faults:
        print("%d include fault(s)" % faults)
        return 1
    print("includes run one way: %d units checked" % len(edges))
    return 0


def self_test():
    """A tree with one circle through a header and its source and one upward include."""
    files = {
        "controller/Controller.h": '#include "controller/AddThread.h"\n',
        "controller/Controller.cpp": '#include "controller/Controller.h"\n',
        "controller/AddThread.h": "",
        "controller/AddThread.cpp": '#include "AddThread.h"\n#include "controller/Controller.h"\n',
        "views/Grid.cpp": '#include "config/Config.h"\n  #  include "controller/Controller.h"\n',
        "config/Config.h": '#include "common/Log.h"\n#include <QString>\n#include "ui_Missing.h"\n',
        "common/Log.h": "",
    }
    with tempfile.TemporaryDirectory() as root:
        for name, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, name)), exist_ok=True)
            with open(os.path.join(root, name), "w") as f:
                f.write(text)
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            failed = check(root) == 1
        report = out.getvalue()
        os.remove(os.path.join(root, "views/Grid.cpp"))
        os.remove(os.path.join(root, "controller/AddThread.cpp"))
        with contextlib.redirect_stdout(io.StringIO()):
            clean = check(root) == 0
    expected = [
        "include circle of 2 units: controller/AddThread controller/Controller",
        "controller/AddThread -> controller/Controller",
        "controller/Controller -> controller/AddThread",
        'views/Grid.cpp:2: views/ may not include controller/ ("controller/Controller.h")',
        "2 include fault(s)",
    ]
    missing = [line for line in expected if line not in report]
    if not failed or missing or not clean:
        print(report)
        print("self-test failed; missing: %s; clean tree passed: %s" % (missing, clean))
        return 1
    print("self-test passed")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    sys.exit(check(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))))
