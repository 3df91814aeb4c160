#!/usr/bin/env python3
"""Prints the ratios of a benchmark run (JSON from kexla_bench) as a Markdown table.

Usage: ratios.py RESULTS.json
Evaluation rows give ns per evaluation for Kexla (pointer and by-name paths), muparser and
native code, with Kexla/muparser and Kexla/native; compile rows give microseconds per
compile and Kexla/muparser; scaling rows give the 64K/1K growth.
"""
import json
import sys


def load(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    times = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        unit = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}[b.get("time_unit", "ns")]
        times[b["name"]] = b["cpu_time"] * unit  # nanoseconds
    return times


def main():
    times = load(sys.argv[1])
    names = sorted({n.split("/")[1] for n in times if n.startswith("eval/")},
                   key=lambda n: list(times).index(f"eval/{n}/native"))
    print("| formula | kexla ptr ns | kexla name ns | muparser ns | native ns "
          "| ptr/muparser | ptr/native |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for n in names:
        p, m, nat = (times.get(f"eval/{n}/{k}") for k in ("kexla_ptr", "muparser", "native"))
        by_name = times.get(f"eval/{n}/kexla_name")
        cells = [f"{v:.1f}" if v else "-" for v in (p, by_name, m, nat)]
        r1 = f"{p / m:.2f}" if p and m else "-"
        r2 = f"{p / nat:.1f}" if p and nat else "-"
        print(f"| `{n}` | " + " | ".join(cells) + f" | {r1} | {r2} |")
    print()
    print("| formula | kexla compile us | muparser compile us | kexla/muparser |")
    print("|---|---:|---:|---:|")
    for n in names:
        k, m = times.get(f"compile/{n}/kexla"), times.get(f"compile/{n}/muparser")
        cells = [f"{v / 1e3:.2f}" if v else "-" for v in (k, m)]
        r = f"{k / m:.2f}" if k and m else "-"
        print(f"| `{n}` | " + " | ".join(cells) + f" | {r} |")
    print()
    print("| series | 1K | 8K | 64K | 64K/1K |")
    print("|---|---:|---:|---:|---:|")
    for series in ("compile", "eval"):
        v = [times.get(f"scale/{series}/{n}") for n in ("1K", "8K", "64K")]
        cells = [f"{x / 1e3:.2f} us" if x else "-" for x in v]
        r = f"{v[2] / v[0]:.1f}x" if v[0] and v[2] else "-"
        print(f"| {series} | " + " | ".join(cells) + f" | {r} |")
    stores = [times.get(f"scale/store/{n}") for n in (10, 100, 1000)]
    print("| by-name store, 10/100/1000 variables | " +
          " | ".join(f"{x:.1f} ns" if x else "-" for x in stores) + " | |")
    print()
    for n in ("string", "date", "irr"):
        t = times.get(f"typed/{n}/kexla")
        if t:
            print(f"- typed `{n}`: {t:.1f} ns per evaluation")


if __name__ == "__main__":
    main()
