"""kexla.dask on a local cluster of worker processes: a million rows in several partitions
give what evaluate_frame gives on the whole frame."""

import os
import unittest
from pathlib import Path

import numpy as np
import pandas as pd

import kexla

try:
    import dask.dataframe as dd
    from distributed import Client, LocalCluster
except ImportError:  # pragma: no cover - the CI installs both
    dd = None


@unittest.skipIf(dd is None, "needs python3-dask and python3-distributed")
class DaskAssign(unittest.TestCase):
    def test_a_million_rows_on_two_worker_processes(self):
        # Workers start as new interpreters: they find the package and the library as a
        # user's workers would, through the environment.
        package = str(Path(kexla.__file__).resolve().parent.parent)
        os.environ["PYTHONPATH"] = os.pathsep.join(
            p for p in (package, os.environ.get("PYTHONPATH")) if p)
        os.environ["KEXLA_LIBRARY"] = kexla.library_path()
        rows = 1_000_000
        random = np.random.default_rng(19)
        frame = pd.DataFrame({"QTY": random.integers(0, 100, rows),
                              "Unit Price": random.uniform(0, 50, rows).round(2),
                              "DISCOUNT": random.choice([0.0, 0.1, 0.25], rows)})
        formula = "QTY * [Unit Price] * (1 - DISCOUNT) / QTY"  # QTY 0: a missing value
        expected = kexla.evaluate_frame(frame, formula, errors="mask")
        with LocalCluster(n_workers=2, processes=True, threads_per_worker=1,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            ddf = dd.from_pandas(frame, npartitions=8)
            result = kexla.dask.assign(ddf, "TOTAL", formula, errors="mask").compute()
            self.assertEqual(len(client.scheduler_info()["workers"]), 2)
        pd.testing.assert_series_equal(result["TOTAL"], expected, check_names=False)
        self.assertGreater(expected.isna().sum(), 0)


if __name__ == "__main__":
    unittest.main()
