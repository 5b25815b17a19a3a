#!/usr/bin/env python3
"""Checks that the project's parts depend on each other one way.

Layers, by the folder a target or file lives in:
  core    platform/ config/ data/ tools/ resources/   (no widgets of windows)
          watch/     the widget-free watch (event pipeline, zone state,
                     forwarding in watch/forward/, the headless watch service
                     tarnwick-watch in watch/service/): its libraries and
                     programs link no Qt Gui library and include none of its
                     or the widgets' headers, reach no widget library through
                     what they link, and include nothing of the layers above
  kit     windows/   the main window's interface and shared state
  window  live/ views/ reports/ dialogs/ update/ help/
  shell   shell/     the main window, the only part that knows every window
A library links only libraries of its own layer or below, the target graph
has no cycle, core files include nothing of the layers above, windows/
includes no window and no shell, no window library includes shell/, and
watch/ stays off Qt Gui and the widget libraries (see above).

Usage: check-structure.py SOURCE_DIR BUILD_DIR
BUILD_DIR/target-links.txt is written by CMake at configure time (one line
per target: name, kind, folder, then the targets it links).
"""
import os
import re
import sys

CORE = {"platform", "config", "data", "tools", "resources", "watch"}
# Core folders that must not reach Qt's Gui layer either (a headless watch
# service runs them with Qt Core alone).
CORE_ONLY = {"watch"}
GUI_LIBRARIES = re.compile(r"^Qt[56]?::(Gui|Widgets|PrintSupport|Svg|SvgWidgets|Multimedia|MultimediaWidgets|OpenGL|Quick)$")
# What such a folder must not reach even through the libraries below it
# (data/ draws report pages with Qt Gui, privately: no window comes of it).
WIDGET_LIBRARIES = re.compile(r"^Qt[56]?::(Widgets|PrintSupport|SvgWidgets|MultimediaWidgets|Quick)$")
GUI_HEADERS = re.compile(r'^\s*#\s*include\s*[<"](QtGui|QtWidgets|QtPrintSupport|QtSvg|QtMultimedia)?/?(Q(Application|GuiApplication|Widget|Color|Brush|Font|Pixmap|Image|Icon|Painter|Action|Menu|Dialog)\b[^>"]*)[>"]', re.M)
KIT = {"windows"}
WINDOWS = {"live", "views", "reports", "dialogs", "update", "help"}
SHELL = {"shell"}
# Test support, benchmarks and stand-alone programs: leaves, never linked by a
# library (test support beside a library is named NAME_testing).
LEAVES = {"tests", "bench", "linkmender", ""}
RANK = {**{f: 0 for f in CORE}, **{f: 1 for f in KIT}, **{f: 2 for f in WINDOWS}, **{f: 3 for f in SHELL}}
ABOVE_CORE = KIT | WINDOWS | SHELL
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def top_folder(path):
    return path.split("/", 1)[0] if path else ""


def read_links(build):
    targets = {}
    with open(os.path.join(build, "target-links.txt"), encoding="utf-8") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 3:
                parts[2] = "" if parts[2] == "." else parts[2]
                targets[parts[0]] = (parts[1], parts[2], parts[3:])
    return targets


def check_targets(targets):
    problems = []
    graph = {name: [d for d in deps if d in targets] for name, (_, _, deps) in targets.items()}
    for name, (kind, folder, deps) in targets.items():
        top = top_folder(folder)
        if kind not in ("STATIC_LIBRARY", "SHARED_LIBRARY", "INTERFACE_LIBRARY", "OBJECT_LIBRARY"):
            continue
        # The build settings, and test support beside a library (name_testing).
        if name == "tarn_settings" or name.endswith("_testing") or name.startswith("tarn_test_"):
            continue
        if top not in RANK and top not in LEAVES:
            problems.append(f"library {name} in {folder}/ belongs to no layer: add its folder to scripts/check-structure.py")
            continue
        for dep in graph[name]:
            dep_kind, dep_folder, _ = targets[dep]
            dep_top = top_folder(dep_folder)
            if top in RANK and dep_top in LEAVES and dep != "tarn_settings":
                problems.append(f"library {name} ({folder}/) links the test or program target {dep}")
            if top in RANK and dep_top in RANK and RANK[dep_top] > RANK[top]:
                problems.append(f"library {name} ({folder}/) links {dep} ({dep_folder}/), a layer above it")
    # A cycle anywhere in the graph.
    state = {}
    def visit(node, path):
        state[node] = 1
        for dep in graph[node]:
            if state.get(dep) == 1:
                problems.append("cycle: " + " -> ".join(path[path.index(dep):] + [dep]))
            elif dep not in state:
                visit(dep, path + [dep])
        state[node] = 2
    for node in sorted(graph):
        if node not in state:
            visit(node, [node])
    # A core-only folder's library links no Qt Gui library itself, and
    # reaches no widget library however far down.
    def reaches(node, seen):
        for dep in targets[node][2]:
            if WIDGET_LIBRARIES.match(dep):
                return dep
            if dep in targets and dep not in seen:
                seen.add(dep)
                found = reaches(dep, seen)
                if found:
                    return found
        return None
    for name, (kind, folder, deps) in targets.items():
        if top_folder(folder) not in CORE_ONLY:
            continue
        # Its libraries, and its programs other than tests (the service).
        if not kind.endswith("_LIBRARY") and not (kind == "EXECUTABLE" and not name.endswith("_tests")):
            continue
        for dep in deps:
            if GUI_LIBRARIES.match(dep):
                problems.append(f"{name} ({folder}/) links {dep}: {folder}/ is Qt Core only")
        widgets = reaches(name, {name})
        if widgets:
            problems.append(f"{name} ({folder}/) reaches {widgets}: {folder}/ has no widget library")
    return problems


def check_includes(source):
    problems = []
    for root, dirs, files in os.walk(source):
        rel_root = os.path.relpath(root, source)
        if rel_root == ".":
            dirs[:] = [d for d in dirs if not d.startswith(".") and d != "build" and not d.startswith("build-")]
            continue
        parts = rel_root.split(os.sep)
        top = parts[0]
        in_tests = "tests" in parts[1:]
        for name in files:
            if not name.endswith((".h", ".hpp", ".cpp", ".cc")):
                continue
            path = os.path.join(rel_root, name)
            with open(os.path.join(root, name), encoding="utf-8", errors="replace") as f:
                text = f.read()
            if top in CORE_ONLY and not in_tests:
                for m in GUI_HEADERS.finditer(text):
                    problems.append(f"{path}: {top}/ is Qt Core only but includes {m.group(2)}")
            for inc in INCLUDE.findall(text):
                inc_top = top_folder(inc)
                if top in CORE and inc_top in ABOVE_CORE:
                    problems.append(f"{path}: a core file includes {inc}")
                elif top in KIT and inc_top in WINDOWS | SHELL:
                    problems.append(f"{path}: windows/ includes {inc}")
                elif top in WINDOWS and not in_tests and inc_top in SHELL:
                    problems.append(f"{path}: a window library includes {inc}")
                elif top == "tests" and inc_top in WINDOWS | SHELL:
                    problems.append(f"{path}: the shared test fixture includes {inc}")
    return problems


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    source, build = sys.argv[1], sys.argv[2]
    problems = check_targets(read_links(build)) + check_includes(source)
    for p in problems:
        print(p)
    if problems:
        print(f"structure: {len(problems)} problem(s)")
        return 1
    print("structure: targets one way, no cycle, includes follow the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
