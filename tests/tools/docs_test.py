"""The documentation against the library: the function reference lists exactly the
functions the library enumerates, with their parameters, results and minimum arguments,
and every example in the documents gives the result it states."""

import os
import re
import unittest
from pathlib import Path

import kexla

DOCS = Path(os.environ.get("KEXLA_DOCS", Path(__file__).resolve().parents[2] / "docs"))
CELL = re.compile(r"(?<!\\)\|")


def cells(line):
    return [cell.strip().replace("\\|", "|") for cell in CELL.split(line.strip())[1:-1]]


def code(cell):
    """The text of a `code span`, or None when the cell holds none."""
    if len(cell) >= 2 and cell[0] == "`" and cell[-1] == "`":
        return cell[1:-1]
    return None


def tables(path):
    """(header, rows) of each table in a markdown file."""
    found, header, rows = [], None, []
    for line in path.read_text(encoding="utf-8").splitlines() + [""]:
        if line.startswith("|"):
            row = cells(line)
            if header is None:
                header = row
            elif not all(set(c) <= set("-: ") for c in row):
                rows.append(row)
        elif header is not None:
            found.append((header, rows))
            header, rows = None, []
    return found


def reference():
    """The function reference: name -> (row, parameters, result, min, example, gives)."""
    entries = {}
    for header, rows in tables(DOCS / "functions.md"):
        if header[:4] != ["Function", "Parameters", "Result", "Min"]:
            continue
        for row in rows:
            name = code(row[0]).split("(")[0]
            entries[name] = row
    return entries


def examples():
    """(document, formula, expected) of every example row in every document."""
    found = []
    for path in sorted(DOCS.glob("*.md")):
        for header, rows in tables(path):
            if header == ["Formula", "Result"]:
                found += [(path.name, code(row[0]), row[1]) for row in rows]
            elif header[:4] == ["Function", "Parameters", "Result", "Min"]:
                found += [(path.name, code(row[5]), row[6]) for row in rows]
    return found


def signature_of(parameters):
    """'F, F[, I]' -> ('FFI', 2)."""
    required, _, optional = parameters.partition("[")
    letters = re.findall(r"[A-Z]", required)
    return "".join(letters + re.findall(r"[A-Z]", optional)), len(letters)


class Documentation(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.functions = {f.name: f for f in kexla.functions()}
        if not cls.functions:
            raise unittest.SkipTest("the library enumerates no functions yet")

    def test_reference_lists_exactly_the_library_functions(self):
        documented = set(reference())
        self.assertEqual(sorted(set(self.functions) - documented), [], "not documented")
        self.assertEqual(sorted(documented - set(self.functions)), [], "not in the library")

    def test_reference_rows_match_the_prototypes(self):
        for name, row in reference().items():
            if name not in self.functions:
                continue
            with self.subTest(function=name):
                actual = self.functions[name]
                letters, minimum = signature_of(row[1])
                self.assertEqual(letters, actual.signature)
                self.assertEqual(minimum, actual.min_args)
                self.assertEqual(int(row[3]), actual.min_args)
                self.assertEqual(row[2], actual.result_type)

    def test_examples_give_what_the_documents_say(self):
        found = examples()
        self.assertGreater(len(found), 150)
        for document, formula, expected in found:
            with self.subTest(document=document, formula=formula):
                self.assertIsNotNone(formula, "an example needs a formula in `code`")
                error = re.fullmatch(r"error (\d+)", expected)
                if error:
                    with self.assertRaises(kexla.KexlaError) as caught:
                        kexla.evaluate_text(formula)
                    self.assertEqual(caught.exception.status, int(error.group(1)))
                elif expected == "(varies)":
                    kexla.evaluate_text(formula)
                else:
                    self.assertEqual(kexla.evaluate_text(formula), code(expected))


# A formula of each type for the operator table; Char comes only from a host function.
OPERAND = {"Integer": "3", "Float": "2.5", "Boolean": "TRUE", "String": "'ab'",
           "Date": "{12/25/95}", "Char": "DOC_CHAR()"}
OPERATORS = ["+", "-", "*", "/", "DIV", "MOD", "^", "AND", "OR", "XOR", "=", "<>", "<", "<=",
             ">", ">=", "LIKE"]


def operator_table():
    """{(left type, right type, operator): result type} as docs/language.md states it."""
    found = {}
    for header, rows in tables(DOCS / "language.md"):
        if header != ["Left", "Right", "Operators", "Result"]:
            continue
        for left, right, operators, result in rows:
            for l in (t.strip() for t in left.split(",")):
                for r in (t.strip() for t in right.split(",")):
                    for op in re.findall(r"`([^`]+)`", operators):
                        key = (l, r, op)
                        assert key not in found, f"{key} is in the table twice"
                        found[key] = result
    return found


class OperatorTable(unittest.TestCase):
    def test_table_is_the_operator_rule(self):
        documented = operator_table()
        self.assertTrue(documented, "no operator table in language.md")
        function_id = kexla.register_function("DOC_CHAR", lambda: "a", "", "C")
        self.addCleanup(kexla.unregister_function, function_id)
        for left, left_operand in OPERAND.items():
            for right, right_operand in OPERAND.items():
                for op in OPERATORS:
                    formula = f"{left_operand} {op} {right_operand}"
                    with self.subTest(formula=formula, left=left, right=right):
                        expected = documented.get((left, right, op))
                        if expected is None:
                            with self.assertRaises(kexla.KexlaError) as caught:
                                kexla.Formula(formula).close()
                            self.assertEqual(caught.exception.status, 10)
                        else:
                            with kexla.Formula(formula) as compiled:
                                self.assertEqual(compiled.result_type, expected)


if __name__ == "__main__":
    unittest.main()
