"""What formulas refer to, from Python: references() and Formula.references as named
tuples, and evaluation_order() on a small model, with and without a cycle."""

import unittest

import kexla


class References(unittest.TestCase):
    def test_bare_text_knows_only_the_librarys_names(self):
        self.assertEqual(kexla.references("Total := [Unit Price] * qty + SIN(PI)"), [
            kexla.Reference("TOTAL", "unknown", None, True, 1),
            kexla.Reference("[Unit Price]", "bracketed", None, False, 10),
            kexla.Reference("QTY", "unknown", None, False, 25),
            kexla.Reference("SIN", "function", "Float", False, 31),
            kexla.Reference("PI", "constant", "Float", False, 35)])

    def test_a_formulas_own_variables_are_known(self):
        with kexla.Formula("PRICE * QTY + LENGTH('ab')", PRICE=9.5, QTY=int) as formula:
            refs = formula.references
        self.assertEqual([(r.name, r.kind, r.type) for r in refs],
                         [("PRICE", "own", "Float"), ("QTY", "own", "Integer"),
                          ("LENGTH", "function", "Integer")])
        self.assertEqual(refs[1].position, 9)

    def test_a_text_that_does_not_parse_raises_with_its_position(self):
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.references("A * (B + 1")
        self.assertEqual((caught.exception.status, caught.exception.position), (2, 11))

    def test_many_names_are_all_returned(self):
        text = " + ".join(f"V{i}" for i in range(100))
        self.assertEqual([r.name for r in kexla.references(text)], [f"V{i}" for i in range(100)])


class EvaluationOrder(unittest.TestCase):
    MODEL = {"PROFIT": "REVENUE - COST", "COST": "UNITS * UNIT_COST + FIXED",
             "REVENUE": "UNITS * [unit price]", "[Unit Price]": "UNIT_COST * 1.25",
             "FIXED": "1000"}

    def test_each_formula_comes_after_the_names_it_uses(self):
        order = kexla.evaluation_order(self.MODEL)
        self.assertEqual(sorted(order), sorted(self.MODEL))
        for name, text in self.MODEL.items():
            for ref in kexla.references(text):
                if ref.name in self.MODEL:
                    self.assertLess(order.index(ref.name), order.index(name), (ref, name))
        # UNITS and UNIT_COST are inputs: no formula defines them.
        self.assertEqual(order, ["[Unit Price]", "REVENUE", "FIXED", "COST", "PROFIT"])

    def test_a_cycle_is_named(self):
        model = dict(self.MODEL, FIXED="PROFIT * 0.1", unit_cost="5")
        with self.assertRaises(kexla.CycleError) as caught:
            kexla.evaluation_order(model)
        self.assertEqual(caught.exception.cycle, ["PROFIT", "COST", "FIXED", "PROFIT"])
        with self.assertRaises(kexla.CycleError) as caught:
            kexla.evaluation_order({"A": "A + 1"})
        self.assertEqual(caught.exception.cycle, ["A", "A"])

    def test_assigning_its_own_name_is_no_dependency(self):
        self.assertEqual(kexla.evaluation_order({"B": "B := A * 2", "A": "A := 1"}), ["A", "B"])

    def test_a_formula_that_does_not_parse_raises(self):
        with self.assertRaises(kexla.KexlaError):
            kexla.evaluation_order({"A": "1 +"})


if __name__ == "__main__":
    unittest.main()
