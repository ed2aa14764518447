#!/usr/bin/env python3
"""Checks that the program's own #include "..." lines run one way.

A header and its source are one unit (controller/AddThread.h and .cpp). The check fails,
naming what it found, when
  - the units of the program include each other round a circle;
  - a folder of the program includes one that stands above it:
        app > controller > views > services, gui > config > common
    (services and gui stand side by side and do not include each other), which also
    means that nothing under views/ or gui/ includes a header of controller/;
  - a folder of the engine includes one on its own floor or a floor above it:
        api > processing > effects > raw > io > face, camera > filters > image, opencl
        > core > parallel, camera_tables
    (folders on one floor do not include each other; the engine includes nothing of the
    program);
  - engine/CMakeLists.txt lets a library depend on one that is not below it, or an engine
    folder includes one its library does not reach through its DEPS.

  scripts/check_includes.py [source root]     exit 0 when clean, 1 otherwise
  scripts/check_includes.py --self-test       the check against a small tree of its own
"""
import contextlib
import io
import os
import re
import sys
import tempfile

PROGRAM_FOLDERS = ["app", "controller", "views", "gui", "config", "common", "services"]
# What each folder of the program may include besides itself.
MAY_INCLUDE = {
    "app": {"controller", "views", "services", "gui", "config", "common"},
    "controller": {"views", "services", "gui", "config", "common"},
    "views": {"services", "gui", "config", "common"},
    "services": {"config", "common"},
    "gui": {"config", "common"},
    "config": {"common"},
    "common": set(),
}
# The engine's floors, top to bottom: a folder includes only folders on the floors below its own.
ENGINE_FLOORS = [
    ["api"],
    ["processing"],
    ["effects"],
    ["raw"],
    ["io"],
    ["face", "camera"],
    ["filters"],
    ["image", "opencl"],
    ["core"],
    ["parallel", "camera_tables"],
]
ENGINE_FOLDERS = ["engine/" + name for floor in ENGINE_FLOORS for name in floor]
for _i, _floor in enumerate(ENGINE_FLOORS):
    for _name in _floor:
        MAY_INCLUDE["engine/" + _name] = {"engine/" + n for below in ENGINE_FLOORS[_i + 1:] for n in below}
FOLDERS = PROGRAM_FOLDERS + ENGINE_FOLDERS
ENGINE_CMAKE = "engine/CMakeLists.txt"
MODULE = re.compile(r"add_source_module\(\s*(\w+)\s+([^\s)]+)([^)]*)\)", re.S)
SOURCES = (".h", ".hpp", ".cpp", ".cc", ".c")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def unit_of(path):
    return os.path.splitext(path)[0]


def folder_of(path):
    """The checked folder a path lies in: "views", or "engine/raw" inside the engine."""
    parts = path.split("/")
    return "/".join(parts[:2]) if parts[0] == "engine" and len(parts) > 2 else parts[0]


def read_edges(root, folders):
    """unit -> {included unit: (file, line number, include text)}"""
    edges = {}
    for top in folders:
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


def engine_modules(root):
    """folder -> (line, {folders of its DEPS}) from engine/CMakeLists.txt; {} without one."""
    path = os.path.join(root, ENGINE_CMAKE)
    if not os.path.isfile(path):
        return {}
    with open(path, encoding="utf-8") as f:
        text = f.read()
    target_folder, modules = {}, {}
    for m in MODULE.finditer(text):
        target_folder[m.group(1)] = m.group(2)
    for m in MODULE.finditer(text):
        rest = m.group(3).split()
        deps = rest[rest.index("DEPS") + 1:] if "DEPS" in rest else []
        modules[m.group(2)] = (text.count("\n", 0, m.start()) + 1,
                               {target_folder[d] for d in deps if d in target_folder})
    return modules


def check_engine_libraries(root, edges):
    """Faults of engine/CMakeLists.txt against the floors and against the includes."""
    modules = engine_modules(root)
    if not modules:
        return 0
    faults = 0
    for folder, (line, deps) in sorted(modules.items()):
        for dep in sorted(deps):
            if folder in MAY_INCLUDE and dep not in MAY_INCLUDE[folder]:
                faults += 1
                print("%s:%d: the library of %s/ may not depend on %s/" % (ENGINE_CMAKE, line, folder, dep))

    def reach(folder):
        seen, work = set(), [folder]
        while work:
            for dep in modules.get(work.pop(), (0, set()))[1]:
                if dep not in seen:
                    seen.add(dep)
                    work.append(dep)
        return seen

    undeclared = {}
    for unit in sorted(edges):
        for target, where in sorted(edges[unit].items()):
            a, b = folder_of(unit), folder_of(target)
            if a != b and a in modules and b in modules and b not in reach(a):
                undeclared.setdefault((a, b), where)
    for (a, b), (file, line, text) in sorted(undeclared.items()):
        faults += 1
        print('%s:%d: %s/ includes %s/ ("%s"), which its library does not depend on' % (file, line, a, b, text))
    return faults


def check(root):
    edges = read_edges(root, FOLDERS)
    faults = 0

    program = {u: e for u, e in edges.items() if folder_of(u) in PROGRAM_FOLDERS}
    for part in circles(program):
        faults += 1
        way = one_circle(edges, part)
        print("include circle of %d units: %s" % (len(part), " ".join(part)))
        for a, b in zip(way, way[1:]):
            file, line, text = edges[a][b]
            print('  %s -> %s   (%s:%d #include "%s")' % (a, b, file, line, text))

    for unit in sorted(edges):
        for target, (file, line, text) in sorted(edges[unit].items()):
            a, b = folder_of(unit), folder_of(target)
            # What the program includes of the engine is its interface's business, not a floor's.
            if a in PROGRAM_FOLDERS and b in ENGINE_FOLDERS:
                continue
            if a != b and b not in MAY_INCLUDE[a]:
                faults += 1
                print('%s:%d: %s/ may not include %s/ ("%s")' % (file, line, a, b, text))

    faults += check_engine_libraries(root, edges)

    if faults:
        print("%d include fault(s)" % faults)
        return 1
    print("includes run one way: %d units checked" % len(edges))
    return 0


ENGINE_LIBRARIES = """add_source_module(vexel_core    engine/core)
add_source_module(vexel_image   engine/image   DEPS vexel_core%s)
add_source_module(vexel_filters engine/filters DEPS vexel_image)
add_source_module(vexel_camera  engine/camera%s)
add_source_module(vexel_face    engine/face    DEPS vexel_filters%s)
"""


def self_test():
    """A tree with one circle through a header and its source and one upward include; in its
    engine, an include up a floor, one across a floor, a library that depends up and across,
    and an include its library does not declare."""
    files = {
        "controller/Controller.h": '#include "controller/AddThread.h"\n',
        "controller/Controller.cpp": '#include "controller/Controller.h"\n',
        "controller/AddThread.h": "",
        "controller/AddThread.cpp": '#include "AddThread.h"\n#include "controller/Controller.h"\n',
        "views/Grid.cpp": '#include "config/Config.h"\n  #  include "controller/Controller.h"\n',
        "config/Config.h": '#include "common/Log.h"\n#include <QString>\n#include "ui_Missing.h"\n',
        "common/Log.h": "",
        "engine/core/Log.h": "",
        "engine/image/Image.h": '#include "engine/core/Log.h"\n',
        "engine/image/Image.cpp": '#include "engine/image/Image.h"\n#include "engine/filters/Kernels.h"\n',
        "engine/filters/Kernels.h": '#include "engine/image/Image.h"\n',
        "engine/camera/Profile.h": '#include "engine/filters/Kernels.h"\n',
        "engine/face/Faces.cpp": '#include "engine/filters/Kernels.h"\n#include "engine/camera/Profile.h"\n',
        ENGINE_CMAKE: ENGINE_LIBRARIES % (" vexel_filters", "", "\n                                               vexel_camera"),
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
        os.remove(os.path.join(root, "engine/image/Image.cpp"))
        os.remove(os.path.join(root, "engine/face/Faces.cpp"))
        with open(os.path.join(root, ENGINE_CMAKE), "w") as f:
            f.write(ENGINE_LIBRARIES % ("", " DEPS vexel_filters", ""))
        with contextlib.redirect_stdout(io.StringIO()):
            clean = check(root) == 0
    expected = [
        "include circle of 2 units: controller/AddThread controller/Controller",
        "controller/AddThread -> controller/Controller",
        "controller/Controller -> controller/AddThread",
        'views/Grid.cpp:2: views/ may not include controller/ ("controller/Controller.h")',
        'engine/image/Image.cpp:2: engine/image/ may not include engine/filters/ ("engine/filters/Kernels.h")',
        'engine/face/Faces.cpp:2: engine/face/ may not include engine/camera/ ("engine/camera/Profile.h")',
        "engine/CMakeLists.txt:2: the library of engine/image/ may not depend on engine/filters/",
        "engine/CMakeLists.txt:5: the library of engine/face/ may not depend on engine/camera/",
        'engine/camera/Profile.h:1: engine/camera/ includes engine/filters/ ("engine/filters/Kernels.h"), '
        "which its library does not depend on",
        "7 include fault(s)",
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
