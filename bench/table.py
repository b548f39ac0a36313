#!/usr/bin/env python3
"""One table of ratios from the Google Benchmark JSON files of one bench/run.sh run.

Every ratio sets one of our figures beside the baseline measured in the same process run
(same core, repetitions interleaved at random), both taken as the median over repetitions.

  table.py [--callgrind FILE] [--encoder FILE] BENCH.json ...
"""
import argparse
import os
import json
import sys

UNIT_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}


def load(paths):
    """Median aggregates by run name, from every file."""
    runs = {}
    for path in paths:
        with open(path) as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            if b.get("error_occurred"):
                runs[b["run_name"]] = {"error": b.get("error_message", "error"), "source": path}
                continue
            runs[b["run_name"]] = dict(b, source=path)
    return runs


def metric(runs, name, what):
    """A figure of one benchmark: 'rate' (items/s), 'us' (time per iteration) or a counter."""
    b = runs.get(name)
    if b is None:
        return None, "not run"
    if "error" in b:
        return None, b["error"]
    if what == "rate":
        return b.get("items_per_second"), None
    if what == "us":
        return b["real_time"] * UNIT_US[b["time_unit"]], None
    return b.get(what), None


# (section, work, ours, our figure, baseline, its figure, kind, goal)
# kind 'faster': ratio = our rate / baseline rate, goal a minimum; 'cost': ratio = our time /
# baseline time, goal a maximum.
ROWS = [
    ("Audio decoders against their anchors (speech, 1024-sample chunks, full reset per chunk)", [
        ("G.726-24 bare", "BM_G726Bare_velmora", "rate",
         "FFmpeg adpcm_g726, new context per chunk", "BM_G726_ffmpeg_new_context", "rate",
         "faster", 2.0),
        ("G.726-24 bare", "BM_G726Bare_velmora", "rate",
         "spandsp g726, g726_init per chunk", "BM_G726_spandsp", "rate", "faster", None),
        ("G.726-24 primed", "BM_G726Primed_velmora", "rate",
         "FFmpeg adpcm_g726, new context per chunk", "BM_G726_ffmpeg_new_context", "rate",
         "faster", 2.0),
        ("IMA 2-bit", "BM_Ima_velmora/bits:2/doubled:0", "rate", "spandsp DVI4 (4-bit)",
         "BM_Ima4_spandsp_dvi4", "rate", "faster", 1.0),
        ("IMA 3-bit", "BM_Ima_velmora/bits:3/doubled:0", "rate", "spandsp DVI4 (4-bit)",
         "BM_Ima4_spandsp_dvi4", "rate", "faster", 1.0),
        ("IMA 4-bit", "BM_Ima_velmora/bits:4/doubled:0", "rate", "spandsp DVI4 (4-bit)",
         "BM_Ima4_spandsp_dvi4", "rate", "faster", 1.0),
        ("IMA 5-bit", "BM_Ima_velmora/bits:5/doubled:0", "rate", "spandsp DVI4 (4-bit)",
         "BM_Ima4_spandsp_dvi4", "rate", "faster", 1.0),
        ("IMA 4-bit with rate doubling (output samples)", "BM_Ima_velmora/bits:4/doubled:1",
         "rate", "spandsp DVI4 (4-bit)", "BM_Ima4_spandsp_dvi4", "rate", "faster", 1.0),
    ]),
    ("Video frames against palette to XRGB32 of one plane (320 x 240)", [
        ("P frame, median over the demo clip", "BM_ClipFrames/demo/manual_time", "p_us",
         "palette to XRGB32", "BM_Plane_xrgb32/w:320/h:240", "us", "cost", 1.0),
        ("P frame, median over testsrc2 320 x 240", "BM_ClipFrames/testsrc2_320/manual_time",
         "p_us", "palette to XRGB32", "BM_Plane_xrgb32/w:320/h:240", "us", "cost", 1.0),
        ("B frame, median over the demo clip", "BM_ClipFrames/demo/manual_time", "b_us",
         "palette to XRGB32", "BM_Plane_xrgb32/w:320/h:240", "us", "cost", None),
        ("key frame, median over the demo's photographs", "BM_ClipFrames/demo/manual_time",
         "key_us", "palette to XRGB32", "BM_Plane_xrgb32/w:320/h:240", "us", "cost", 4.0),
        ("key frame, random indices (worst case)", "BM_KeyFrameRandom/w:320/h:240", "us",
         "palette to XRGB32", "BM_Plane_xrgb32/w:320/h:240", "us", "cost", 4.0),
    ]),
    ("Whole files to RGB24 in process, per frame, against one plane copy + RGB24 conversion", [
        ("demo clip, 320 x 240", "BM_WholeFile/demo", "frame_us", "memcpy + RGB24",
         "BM_Plane_memcpy_rgb24/w:320/h:240", "us", "cost", 2.0),
        ("testsrc2, 320 x 240", "BM_WholeFile/testsrc2_320", "frame_us", "memcpy + RGB24",
         "BM_Plane_memcpy_rgb24/w:320/h:240", "us", "cost", 2.0),
        ("testsrc2, 176 x 144", "BM_WholeFile/testsrc2_176", "frame_us", "memcpy + RGB24",
         "BM_Plane_memcpy_rgb24/w:176/h:144", "us", "cost", 2.0),
    ]),
]


def figure(value, what):
    if value is None:
        return "-"
    if what == "rate":
        return f"{value / 1e6:.1f} M/s"
    return f"{value:.1f} us"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--callgrind")
    parser.add_argument("--encoder")
    parser.add_argument("json", nargs="+")
    args = parser.parse_args()
    runs = load(args.json)

    for title, rows in ROWS:
        print(f"\n### {title}\n")
        print("| work | ours | against | baseline | ratio | goal | met |")
        print("|---|---:|---|---:|---:|---|---|")
        for work, ours, ours_what, against, base, base_what, kind, goal in rows:
            a, a_err = metric(runs, ours, ours_what)
            b, b_err = metric(runs, base, base_what)
            if a is None or b is None or b == 0:
                print(f"| {work} | {a_err or figure(a, ours_what)} | {against} | "
                      f"{b_err or figure(b, base_what)} | - | | |")
                continue
            ratio = a / b
            if kind == "faster":
                goal_text = f">= {goal:.1f}" if goal else ""
                met = "" if goal is None else ("yes" if ratio >= goal else "no")
            else:
                goal_text = f"<= {goal:.1f}" if goal else ""
                met = "" if goal is None else ("yes" if ratio <= goal else "no")
            print(f"| {work} | {figure(a, ours_what)} | {against} | {figure(b, base_what)} | "
                  f"{ratio:.2f} | {goal_text} | {met} |")

    if args.callgrind:
        rows = []
        with open(args.callgrind) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 3 and parts[1].isdigit() and parts[2].isdigit():
                    rows.append((parts[0], int(parts[1]), int(parts[2])))
        if rows:
            print("\n### Instructions per sample (callgrind, one pass over the speech)\n")
            print("| workload | instructions | samples | per sample |")
            print("|---|---:|---:|---:|")
            for name, instructions, samples in rows:
                print(f"| {name} | {instructions:,} | {samples:,} | "
                      f"{instructions / samples:.1f} |")

    seeks = sorted(name for name, b in runs.items()
                   if "velmora_seek_bench" in b.get("source", ""))
    if seeks:
        print("\n### Seeks and steps (velmora_seek_bench, its own baseline in its counters)\n")
        print("| benchmark | time | counters |")
        print("|---|---:|---|")
        for name in seeks:
            b = runs[name]
            if "error" in b:
                print(f"| {name} | {b['error']} | |")
                continue
            skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads",
                    "iterations", "real_time", "cpu_time", "time_unit", "aggregate_name",
                    "aggregate_unit", "family_index", "per_family_instance_index", "source"}
            counters = ", ".join(f"{k} {v:.3g}" for k, v in b.items()
                                 if k not in skip and isinstance(v, (int, float)))
            print(f"| {name} | {figure(metric(runs, name, 'us')[0], 'us')} | {counters} |")

    if args.encoder and os.path.exists(args.encoder):
        # The encoder benchmark prints its own tables after the runs (a run that leaves it out
        # has no file).
        with open(args.encoder) as f:
            text = f.read()
        start = text.find("\nSizes in kB")
        if start >= 0:
            print("\n### Encoder against FFmpeg's encoders (its own tables)\n")
            print(text[start:].strip())

    # The display benchmark times its own baseline (ConvertToRgb of the same plane) in blocks
    # interleaved with the frames, and reports both.
    present = sorted(name for name in runs if name.startswith("BM_PresentFrame/"))
    print("\n### The player's presentation road (bitmap), one PresentFrame against ConvertToRgb\n")
    if not present:
        print("Not run (left out by BENCH_PROGRAMS, or the desktop layer is not built).")
        return 0
    print("| frame | road | frame | ConvertToRgb | ratio | allocations a frame |")
    print("|---|---|---:|---:|---:|---:|")
    for name in present:
        b = runs[name]
        if "error" in b:
            print(f"| {name} | | {b['error']} | | | |")
            continue
        fields = dict(part.split(":", 1) for part in name.split("/")[1:] if ":" in part)
        road = "memory context" if fields.get("memory") == "1" else "Qt context"
        frame = f"{fields.get('w')} x {fields.get('h')}, zoom {fields.get('zoom')}"
        print(f"| {frame} | {road} | {b.get('frame_us', 0):.1f} us | "
              f"{b.get('convert_us', 0):.1f} us | {b.get('x_convert', 0):.2f} | "
              f"{b.get('allocs_per_frame', 0):.0f} |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
