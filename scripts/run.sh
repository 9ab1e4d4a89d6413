#!/usr/bin/env bash
# Installs what the project needs, builds what it starts and runs the operator's station
# on a demo workspace that needs no instrument: a settings file with every device disabled
# (the stage's positions are faked), a lens type, a cuvette type and a gauge recording that
# is played back in the gauge's place.
#
#   scripts/run.sh [demo folder]
#
# The demo folder (default $XDG_DATA_HOME/quor-demo, or ~/.local/share/quor-demo) is made
# on the first run and kept afterwards; the files in it are yours to change.
#
# Without a display, the window runs on Qt's offscreen platform and one refractive-index
# measurement is driven through it as an operator would (new work request, lens, Start, the
# cuvette confirmed, the result acknowledged, the work request closed with its reports); the
# result and the files written are printed, and the program's own lines go to its log file.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

targets=(quor_demo_workspace)
have_window=no
if [ -f app/main.cpp ]; then
  targets+=(quor wendaro)   # the program opens the gauge library at run time
  have_window=yes
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    targets+=(quor_demo_run)
  fi
fi
cmake --build build -j "$(nproc)" --target "${targets[@]}"

demo="${1:-${XDG_DATA_HOME:-$HOME/.local/share}/quor-demo}"
demo="$(build/tests/peers/demo/quor_demo_workspace "$demo" | tail -n 1)"
echo "Demo workspace: $demo"

if [ "$have_window" != yes ] || [ ! -x build/app/quor ]; then
  echo "The operator's window (quor) is not built yet, so there is nothing to start."
  echo "The demo workspace is ready for it: settings $demo/quor.ini, recording $demo/demo.otg."
  exit 0
fi

args=(-inifile "$demo/quor.ini" -internal -pbfile "$demo/demo.otg")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: one measurement is driven through the window, off screen."
  QT_QPA_PLATFORM=offscreen exec build/tests/peers/demo/quor_demo_run "$demo"
fi
exec build/app/quor "${args[@]}"
