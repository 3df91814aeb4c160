#!/usr/bin/env python3
"""Prints the ratios of a column benchmark run (JSON from kexla_columns_bench) as a table.

Usage: columns_ratios.py RESULTS.json
Each benchmark counts with its fastest repetition. Times are ns per row: Kexla's column
call, Kexla one row at a time on the pointer path, the peer parser one call per row (when
the run has it) and native C++; then pointer/columns (how much faster the column call is)
and columns/peer.
"""
import json
import sys

ROWS = 4096  # rows per iteration in columns_bench.cpp
ORDER = ["linear", "quotient", "trig", "horner", "ratios", "minmax", "compare"]
UNITS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        data = json.load(f)
    times = {}
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration" or b.get("error_occurred"):
            continue
        name = b.get("run_name", b["name"])
        ns = b["cpu_time"] * UNITS[b.get("time_unit", "ns")] / ROWS
        times[name] = min(ns, times.get(name, ns))
    # In the order of bench/formulas.h; the run interleaves them at random.
    formulas = [f for f in ORDER if any(n.split("/")[1] == f for n in times)]
    for name in times:
        formula = name.split("/")[1]
        if formula not in formulas:
            formulas.append(formula)
    print("| formula | columns ns/row | pointer ns/row | peer ns/row | native ns/row "
          "| pointer/columns | columns/peer |")
    print("|---|---|---|---|---|---|---|")
    for formula in formulas:
        get = lambda kind: times.get(f"columns/{formula}/{kind}")
        columns, pointer, peer, native = (get("kexla_columns"), get("kexla_ptr"),
                                          get("exprtk"), get("native"))
        cell = lambda x: f"{x:.2f}" if x else "-"
        ratio = lambda a, b: f"{a / b:.2f}" if a and b else "-"
        print(f"| {formula} | {cell(columns)} | {cell(pointer)} | {cell(peer)} | {cell(native)} "
              f"| {ratio(pointer, columns)} | {ratio(columns, peer)} |")


if __name__ == "__main__":
    main()
