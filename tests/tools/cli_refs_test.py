"""kexla --refs: one line a name with its kind, type and assignment, without evaluating;
and --csv, which types and converts only the columns its formulas name."""

import unittest

import cli_test
from cli_test import caret_column, run


class References(unittest.TestCase):
    def test_one_line_a_name(self):
        code, out, err = run("--refs", "Total := [Unit Price] * qty + SIN(PI) + QTY")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), ["TOTAL\tunknown\t-\tassigned",
                                            "[Unit Price]\tbracketed\t-\t-",
                                            "QTY\tunknown\t-\t-",
                                            "SIN\tfunction\tFloat\t-",
                                            "PI\tconstant\tFloat\t-"])

    def test_declared_variables_are_known_and_several_formulas_are_headed(self):
        code, out, _ = run("-D", "QTY=2", "--refs", "QTY * 2", "LENGTH('a')")
        self.assertEqual(code, 0)
        self.assertEqual(out.splitlines(), ["QTY * 2:", "QTY\town\tInteger\t-",
                                            "LENGTH('a'):", "LENGTH\tfunction\tInteger\t-"])

    def test_a_formula_that_does_not_parse_is_reported_where_it_fails(self):
        code, _, err = run("--refs", "A * (B + 1")
        self.assertEqual(code, 1)
        self.assertIn("Parenthesis expected", err)
        self.assertEqual(caret_column(err), (11, "A * (B + 1"))

    def test_needs_a_formula(self):
        self.assertEqual(run("--refs")[0], 2)
        self.assertEqual(run("--refs", "--type", "1")[0], 2)


class CsvColumnsUsed(unittest.TestCase):
    csv = cli_test.Csv.csv  # writes the text to a file and runs --csv on it

    def test_only_the_columns_named_are_read_and_the_results_are_the_same(self):
        # 40 columns, of which the formulas name two (one bracketed, letter case aside).
        names = [f"C{i}" for i in range(38)] + ["Qty", "Unit Price"]
        rows = [",".join(str(r * 100 + c) for c in range(38)) + f",{r},{r}.5" for r in range(3)]
        code, out, err = self.csv("\n".join([",".join(names)] + rows) + "\n",
                                  "qty * [unit price]", "C37 + 1", "PI > 3")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), ["qty * [unit price],C37 + 1,PI > 3",
                                            "0,38,TRUE", "1.5,138,TRUE", "5,238,TRUE"])

    def test_a_formula_naming_no_column_still_runs_once_a_row(self):
        self.assertEqual(self.csv("A,B\n1,x\n2,y\n", "2 * 3")[:2], (0, "2 * 3\n6\n6\n"))


if __name__ == "__main__":
    unittest.main()
