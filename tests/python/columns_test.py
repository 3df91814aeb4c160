"""Formulas over columns from Python: NumPy arrays, sequences and pandas frames, the result
types, failing rows raised or masked, and the binding without NumPy."""

import datetime
import os
import subprocess
import sys
import unittest

import numpy as np
import pandas as pd

import kexla


class EvaluateColumns(unittest.TestCase):
    def test_result_types(self):
        a = np.array([1.5, 2.0, -3.0])
        n = np.array([2, 3, 4], dtype=np.int64)
        cases = [("A * N + 1", np.float64, [4.0, 7.0, -11.0]),
                 ("N + 1", np.int32, [3, 4, 5]),
                 ("A > N", np.bool_, [False, False, False]),
                 ("N >= 3", np.bool_, [False, True, True])]
        for formula, dtype, expected in cases:
            with self.subTest(formula=formula):
                result = kexla.evaluate_columns(formula, {"A": a, "N": n})
                self.assertEqual(result.dtype, dtype)
                self.assertEqual(result.tolist(), expected)

    def test_inputs_of_every_kind(self):
        columns = {"I": [1, 2, 3], "BIG": [2**40, 1, 0], "F": (0.5, 1.5, 2.5),
                   "B": np.array([True, False, True]),
                   "S": np.array(["ab", "", "x" * 300]),
                   "D": np.array(["2020-02-28", "0001-01-01", "9999-12-31T12:00"],
                                 dtype="datetime64[ms]")}
        self.assertEqual(kexla.evaluate_columns("BIG + I", columns).tolist(),
                         [2**40 + 1, 3.0, 3.0])  # beyond 32 bits: a Float column
        self.assertEqual(kexla.evaluate_columns("IIF(B, F, -F)", columns).tolist(),
                         [0.5, -1.5, 2.5])
        texts = kexla.evaluate_columns("S + '!'", columns)
        self.assertEqual(texts.dtype, object)
        self.assertEqual(texts.tolist(), ["ab!", "!", "x" * 255])  # cut at 255
        dates = kexla.evaluate_columns("D + 1", columns)
        self.assertEqual(dates.dtype, np.dtype("datetime64[ms]"))
        self.assertEqual(dates[0], np.datetime64("2020-02-29"))
        self.assertEqual(dates[1], np.datetime64("0001-01-02"))

    def test_failing_rows_raise_or_are_masked(self):
        columns = {"A": np.array([1.0, 2.0, 3.0]), "B": np.array([1.0, 0.0, 0.0])}
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.evaluate_columns("A / B", columns)
        self.assertEqual((caught.exception.status, caught.exception.row), (14, 1))
        masked = kexla.evaluate_columns("A / B", columns, errors="mask")
        self.assertIsInstance(masked, np.ma.MaskedArray)
        self.assertEqual(masked.mask.tolist(), [False, True, True])
        self.assertEqual(masked[0], 1.0)

    def test_missing_texts_are_missing_values(self):
        masked = kexla.evaluate_columns("UPPER(S)", {"S": ["a", None, "c"]}, errors="mask")
        self.assertEqual(masked.mask.tolist(), [False, True, False])
        self.assertEqual(masked[2], "C")

    def test_bad_calls(self):
        with self.assertRaises(ValueError):
            kexla.evaluate_columns("A + B", {"A": [1, 2], "B": [1, 2, 3]})
        with self.assertRaises(ValueError):
            kexla.evaluate_columns("A", {"A": [1]}, errors="ignore")
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.evaluate_columns("A +", {"A": [1]})
        self.assertEqual(caught.exception.status, 28)  # a missing operand
        with self.assertRaises(TypeError):
            kexla.evaluate_columns("A", {"A": [object()]})


class EvaluateFrame(unittest.TestCase):
    def setUp(self):
        self.frame = pd.DataFrame(
            {"Unit Price": [9.5, 2.0, 4.0], "QTY": [2, 0, 3], "Name": ["a", "b", None]},
            index=[10, 20, 30])

    def test_bracketed_headers_and_the_index(self):
        total = kexla.evaluate_frame(self.frame, "[Unit Price] * QTY")
        self.assertEqual(total.index.tolist(), [10, 20, 30])
        self.assertEqual(total.tolist(), [19.0, 0.0, 12.0])

    def test_masked_rows_are_missing_values(self):
        per_unit = kexla.evaluate_frame(self.frame, "[Unit Price] / QTY", errors="mask")
        self.assertTrue(np.isnan(per_unit[20]))
        count = kexla.evaluate_frame(self.frame, "QTY DIV (QTY - 2)", errors="mask")
        self.assertEqual(str(count.dtype), "Int32")
        self.assertTrue(pd.isna(count[10]))
        self.assertEqual(count[30], 3)
        # A column the formula does not name plays no part, missing values and all.
        self.assertEqual(kexla.evaluate_frame(self.frame, "QTY + 1").tolist(), [3, 1, 4])

    def test_dataframe_given_to_evaluate_columns(self):
        result = kexla.evaluate_columns("QTY * 2", self.frame[["QTY"]], errors="mask")
        self.assertIsInstance(result, pd.Series)
        self.assertEqual(result.tolist(), [4, 0, 6])


class WithoutNumPy(unittest.TestCase):
    def test_the_binding_works_and_the_column_calls_say_what_they_need(self):
        script = ("import sys; sys.modules['numpy'] = None\n"
                  "import kexla\n"
                  "assert kexla.evaluate('1 + 1') == 2\n"
                  "try:\n"
                  "    kexla.evaluate_columns('A', {'A': [1]})\n"
                  "except ImportError as e:\n"
                  "    print(e)\n")
        output = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True,
                                env=os.environ, check=True).stdout
        self.assertIn("python3-numpy", output)


if __name__ == "__main__":
    unittest.main()
