#!/usr/bin/env bash
# Checks that the library targets form one-way layers: every link between our targets runs
# down the table below or stays in its layer, no links close a cycle, the layers marked
# "no widgets" do not link Qt Widgets, and only imaging/vision/ uses OpenCV.
# Reads the link graph of a configure without tests and benchmarks (cmake --graphviz).
# Usage: scripts/check-layers.sh [build dir, default build-layers]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
dir=${1:-build-layers}

# layer  targets (bottom to top)
layers='
0 foundation:    quor_foundation
1 devices:       wendaro_headers wendaro_objects wendaro wendaro_internal quor_serial quor_otg quor_camera quor_stage quor_temperature quor_lighting quor_instruments
2 imaging core:  quor_imaging
3 engine:        quor_engine
4 records:       quor_records
5 widgets:       quor_imageview quor_panels quor_records_dialogs quor_instrument_panels quor_imageview_dialogs quor_resources quor_render_svg
6 app:           quor_app quor
'
no_widgets='quor_imaging quor_engine quor_records'

mkdir -p "$dir"
# Without the precompiled-header hosts: build helpers, not libraries of a layer.
cmake -S "$root" -B "$dir" -G Ninja -DQUOR_BUILD_TESTS=OFF -DQUOR_BUILD_BENCH=OFF -DQUOR_BUILD_FUZZ=OFF \
  -DQUOR_PCH=OFF --graphviz="$dir/layers.dot" >/dev/null

status=0
python3 - "$dir/layers.dot" "$layers" "$no_widgets" <<'PY' || status=1
import re, sys
dot, table, nowidgets = sys.argv[1], sys.argv[2], set(sys.argv[3].split())
layer, names = {}, {}
for line in table.strip().splitlines():
    num, rest = line.split(None, 1)
    name, targets = rest.split(':', 1)
    names[int(num)] = name.strip()
    for t in targets.split():
        layer[t] = int(num)

label, edges = {}, []
for line in open(dot):
    m = re.match(r'\s*"(node\d+)"\s*\[\s*label\s*=\s*"([^"]+)"', line)
    if m:
        label[m.group(1)] = m.group(2)
        continue
    m = re.match(r'\s*"(node\d+)"\s*->\s*"(node\d+)"', line)
    if m:
        edges.append((m.group(1), m.group(2)))

# Our targets are named quor... or wendaro...; everything else is a system library.
ours = {n: l for n, l in label.items() if re.match(r'(quor|wendaro)', l)}
errors = []
for n, l in sorted(ours.items(), key=lambda x: x[1]):
    if l not in layer:
        errors.append(f"target {l} has no layer: add it to the table in scripts/check-layers.sh")
graph = {}
for a, b in edges:
    la, lb = label.get(a, a), label.get(b, b)
    if la in nowidgets and lb == 'Qt5::Widgets':
        errors.append(f"{la} ({names[layer[la]]}) links Qt Widgets")
    if la in layer and lb in layer:
        graph.setdefault(la, set()).add(lb)
        if layer[lb] > layer[la]:
            errors.append(f"{la} ({names[layer[la]]}) links up to {lb} ({names[layer[lb]]})")

# Cycles: depth-first search over the links between our targets.
state = {}
def visit(t, path):
    state[t] = 1
    for u in sorted(graph.get(t, ())):
        if state.get(u) == 1:
            errors.append("cycle: " + " -> ".join(path[path.index(u):] + [u]))
        elif u not in state:
            visit(u, path + [u])
    state[t] = 2
for t in sorted(graph):
    if t not in state:
        visit(t, [t])

for e in errors:
    print("layers: " + e)
if errors:
    sys.exit(1)
print(f"layers: {len(ours)} targets, {sum(len(v) for v in graph.values())} links between them, all one-way")
PY

# OpenCV stays in imaging/vision/.
if grep -rlE '#include\s*[<"]opencv' --include='*.cpp' --include='*.h' \
     foundation engine imaging instruments records panels app libwendaro 2>/dev/null | grep -v '^imaging/vision/'; then
  echo "layers: OpenCV used outside imaging/vision/ (files above)"
  status=1
fi
exit $status
