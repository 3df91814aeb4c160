#!/usr/bin/env python3
"""kexla.evaluate_columns beside NumPy's own expression (and numexpr where installed) on
the same 1,000,000-row arrays, one process, best of several runs; prints ms and ratios.

Usage: KEXLA_LIBRARY=... PYTHONPATH=bindings/python python3 bench/columns_python.py
"""
import time

import numpy as np

import kexla

ROWS = 1_000_000
FORMULAS = [("a*b+c", lambda a, b, c: a * b + c),
            ("(a+b)*(a-b)/(c+1)", lambda a, b, c: (a + b) * (a - b) / (c + 1)),
            ("a < b", lambda a, b, c: a < b)]


def best(run, repeat=15):
    fastest = float("inf")
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        fastest = min(fastest, time.perf_counter() - start)
    return fastest * 1e3


def main():
    random = np.random.default_rng(19)
    a, b, c = (random.uniform(1, 10, ROWS) for _ in range(3))
    columns = {"a": a, "b": b, "c": c}
    try:
        import numexpr
    except ImportError:
        numexpr = None
    print(f"{ROWS:,} rows, ms (best of 15)")
    print("| formula | kexla | numpy | kexla/numpy | numexpr | numexpr 1 thread |")
    print("|---|---|---|---|---|---|")
    for text, native in FORMULAS:
        assert np.array_equal(kexla.evaluate_columns(text, columns), native(a, b, c))
        k = best(lambda: kexla.evaluate_columns(text, columns))
        n = best(lambda: native(a, b, c))
        e = e1 = None
        if numexpr is not None:
            e = best(lambda: numexpr.evaluate(text, local_dict=columns))
            threads = numexpr.set_num_threads(1)
            e1 = best(lambda: numexpr.evaluate(text, local_dict=columns))
            numexpr.set_num_threads(threads)
        cell = lambda x: f"{x:.2f}" if x is not None else "-"
        print(f"| {text} | {k:.2f} | {n:.2f} | {k / n:.2f} | {cell(e)} | {cell(e1)} |")


if __name__ == "__main__":
    main()
