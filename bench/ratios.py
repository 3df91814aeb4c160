#!/usr/bin/env python3
"""Prints the ratios of a benchmark run (JSON from kexla_bench) as Markdown tables.

Usage: ratios.py RESULTS.json
Each benchmark counts with its fastest repetition: on a shared machine the other runs
only add what neighbours took. Evaluation rows give ns per evaluation for Kexla (pointer
and by-name paths), muparser, ExprTk and tinyexpr (when the build had them) and native
code, with Kexla/muparser, Kexla/ExprTk, by-name/pointer and Kexla/native, and the
allocations per evaluation; compile rows give microseconds per compile and
Kexla/muparser; scaling rows give the growth from the 1K formula to the 32K one.
"""
import json
import sys

UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    times, counters = {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        ns = b["cpu_time"] * UNITS[b.get("time_unit", "ns")]
        times[name] = min(ns, times.get(name, ns))
        if "allocs/eval" in b:
            counters[name] = max(b["allocs/eval"], counters.get(name, 0.0))
    return times, counters


def ratio(a, b, digits=2):
    return f"{a / b:.{digits}f}" if a and b else "-"


def main():
    times, counters = load(sys.argv[1])
    order = ["linear", "quotient", "trig", "horner", "ratios", "minmax", "compare"]
    names = [n for n in order if f"eval/{n}/kexla_ptr" in times]
    for n in times:  # formulas added later, in the order they ran
        if n.startswith("eval/") and n.split("/")[1] not in names:
            names.append(n.split("/")[1])
    print("| formula | kexla ptr ns | kexla name ns | muparser ns | exprtk ns | tinyexpr ns "
          "| native ns | ptr/muparser | ptr/exprtk | name/ptr | ptr/native | allocs/eval |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for n in names:
        p, m, x, t, nat = (times.get(f"eval/{n}/{k}")
                           for k in ("kexla_ptr", "muparser", "exprtk", "tinyexpr", "native"))
        by_name = times.get(f"eval/{n}/kexla_name")
        cells = [f"{v:.1f}" if v else "-" for v in (p, by_name, m, x, t, nat)]
        allocs = counters.get(f"eval/{n}/kexla_ptr")
        allocs_cell = f"{allocs:g}" if allocs is not None else "-"
        print(f"| `{n}` | " + " | ".join(cells) + f" | {ratio(p, m)} | {ratio(p, x)} "
              f"| {ratio(by_name, p)} | {ratio(p, nat, 1)} | {allocs_cell} |")
    print()
    print("| formula | kexla compile us | muparser compile us | kexla/muparser |")
    print("|---|---:|---:|---:|")
    for n in names:
        k, m = times.get(f"compile/{n}/kexla"), times.get(f"compile/{n}/muparser")
        cells = [f"{v / 1e3:.2f}" if v else "-" for v in (k, m)]
        print(f"| `{n}` | " + " | ".join(cells) + f" | {ratio(k, m)} |")
    print()
    print("| series | 1K | 8K | 32K | 32K/1K (linear: 32x) |")
    print("|---|---:|---:|---:|---:|")
    for series in ("compile", "eval"):
        v = [times.get(f"scale/{series}/{n}") for n in ("1K", "8K", "32K")]
        cells = [f"{x / 1e3:.1f} us" if x else "-" for x in v]
        print(f"| {series} | " + " | ".join(cells) + f" | {ratio(v[2], v[0], 1)}x |")
    print()
    for n in ("linear", "compare"):
        plain, modes = times.get(f"eval/{n}/kexla_ptr"), times.get(f"eval/{n}/kexla_ptr_hostmodes")
        if plain and modes:
            print(f"Host rounding upward (environment switched every call), `{n}`: "
                  f"{modes:.1f} ns against {plain:.1f} ns ({ratio(modes, plain)}x)")
    print()
    stores = [times.get(f"scale/store/{n}") for n in (10, 100, 1000)]
    print("By-name store on a handle with 10 / 100 / 1000 variables: " +
          " / ".join(f"{x:.1f} ns" if x else "-" for x in stores))
    print()
    for n in ("string", "date", "irr"):
        t = times.get(f"typed/{n}/kexla")
        if t:
            allocs = counters.get(f"typed/{n}/kexla")
            extra = f", {allocs:g} allocations" if allocs is not None else ""
            print(f"- typed `{n}`: {t:.1f} ns per evaluation{extra}")


if __name__ == "__main__":
    main()
