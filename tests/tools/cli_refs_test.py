"""kexla --refs: one line a name with its kind, type and assignment, without evaluating."""

import unittest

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


if __name__ == "__main__":
    unittest.main()
