#!/usr/bin/env python3
"""Plots milliseconds per frame against thread count from korvex_bench's CSV:
one panel per frame size and scene, the module and its peers at both
settings, and the two floors. Usage: plot_results.py RESULTS_CSV OUTPUT_PNG"""

import csv
import sys
from collections import defaultdict

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (after the backend is chosen)

LABELS = {
    "module": "module (FilterHost pool)",
    "compare_module": "compared module (FilterHost pool)",
    "opencv": "OpenCV composition",
    "scalar": "scalar reference",
    "floor": "floor: read rows, write luma",
    "contract_floor": "contract floor: both passes' traffic",
}
COLOURS = {
    "module": "tab:blue",
    "compare_module": "tab:purple",
    "opencv": "tab:orange",
    "scalar": "tab:red",
    "floor": "tab:gray",
    "contract_floor": "tab:green",
}
# Settings by line style; the floors do not depend on them.
STYLES = {"default": "-", "range 20": "--", "any": ":"}
MARKERS = {"default": "o", "range 20": "s", "any": "^"}


def frame_key(frame):
    """Frames by size, and the scenes of a size in the order the run took them."""
    size = frame.split(" ")[0]
    width, height = size.split("x")
    return int(width) * int(height)


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    source, target = argv[1], argv[2]
    try:
        with open(source, newline="") as f:
            rows = [row for row in csv.DictReader(f) if row["frame"]]
    except OSError as error:
        print(f"plot_results.py: {source}: {error.strerror}", file=sys.stderr)
        return 1
    if not rows:
        print(f"plot_results.py: {source}: no timings", file=sys.stderr)
        return 1

    series = defaultdict(list)  # (frame, contender, setting) -> [(threads, ms)]
    for row in rows:
        series[(row["frame"], row["contender"], row["setting"])].append(
            (int(row["threads"]), float(row["median_ms"]))
        )
    frames = sorted(dict.fromkeys(row["frame"] for row in rows), key=frame_key)
    threads = sorted({int(row["threads"]) for row in rows})

    # Two panels a row: the scenes of a frame size side by side.
    columns = min(2, len(frames))
    panel_rows = (len(frames) + columns - 1) // columns
    figure, axes = plt.subplots(
        panel_rows, columns, figsize=(6.5 * columns, 5.0 * panel_rows + 1.0), squeeze=False
    )
    for axis in axes.flat[len(frames):]:
        axis.set_visible(False)
    for axis, frame in zip(axes.flat, frames):
        for contender in ("module", "compare_module", "opencv", "scalar", "floor", "contract_floor"):
            for setting in ("default", "range 20", "any"):
                points = sorted(series.get((frame, contender, setting), []))
                if not points:
                    continue
                label = LABELS[contender] + ("" if setting == "any" else f", {setting}")
                axis.plot(
                    [p[0] for p in points],
                    [p[1] for p in points],
                    linestyle=STYLES[setting],
                    marker=MARKERS[setting],
                    color=COLOURS[contender],
                    # Hollow markers at range 20, so equal times at both settings stay visible.
                    markerfacecolor="none" if setting == "range 20" else COLOURS[contender],
                    markersize=8 if setting == "range 20" else 6,
                    label=label,
                )
        axis.set_title(f"{frame} frame")
        axis.set_xscale("log", base=2)
        axis.set_xticks(threads)
        axis.set_xticklabels([str(t) for t in threads])
        axis.set_yscale("log")
        axis.set_xlabel("threads")
        axis.set_ylabel("ms per frame (median)")
        axis.grid(True, which="both", alpha=0.3)
    # One legend below the panels, where it hides no line.
    handles, labels = axes[0][0].get_legend_handles_labels()
    figure.legend(handles, labels, loc="lower center", ncol=3, fontsize=9, frameon=False)
    figure.suptitle("korvex: milliseconds per frame against thread count (log scales)")
    figure.tight_layout(rect=(0, 0.06 if panel_rows > 1 else 0.14, 1, 1))
    try:
        figure.savefig(target, dpi=110)
    except OSError as error:
        print(f"plot_results.py: {target}: {error.strerror}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
