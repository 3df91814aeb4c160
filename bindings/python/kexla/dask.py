"""Formulas on a dask.dataframe, partition by partition on the workers.

    import dask.dataframe as dd
    import kexla.dask
    ddf = dd.read_parquet("orders/*.parquet")
    ddf = kexla.dask.assign(ddf, "TOTAL", "QTY * [Unit Price] * (1 - DISCOUNT)")

Each worker process loads libkxeval itself and compiles the formula once for the column
types it meets; a worker therefore needs the kexla package and the library installed
(see the Python documentation). Needs Dask (Debian: python3-dask; python3-distributed for
a cluster).
"""

import pandas

from ._columns import evaluate_frame


def _partition(frame, name, formula, errors):
    result = evaluate_frame(frame, formula, errors=errors, cached=True)
    return frame.assign(**{name: result})


def assign(ddf, name, formula, errors="raise"):
    """ddf with a column name computed by formula for each row, as evaluate_frame computes
    it on the whole frame; errors as there ("raise" fails the computation at the first
    failing row of a partition, "mask" leaves missing values)."""
    meta = ddf._meta
    # The empty frame gives the result's type (and refuses a formula that does not compile).
    column = evaluate_frame(meta, formula, errors=errors)
    return ddf.map_partitions(_partition, name, formula, errors,
                              meta=meta.assign(**{name: column}))
