"""The Python binding: values of every type, formulas with variables, constants, host
functions, errors with positions, threads, and a missing library."""

import datetime
import doctest
import gc
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

import kexla


class Evaluate(unittest.TestCase):
    def test_every_result_type_becomes_a_python_value(self):
        cases = [("SUM(1, 2, 3)", 6.0), ("2 + 3", 5), ("1 < 2", True), ("NOT (1 < 2)", False),
                 ("UPPER('kexla')", "KEXLA"), ("''", ""), ("7 / 2", 3.5),
                 ("{12/25/95}", datetime.datetime(1995, 12, 25)),
                 ("{12/25/95} + 0.75", datetime.datetime(1995, 12, 25, 18)),
                 ("TIME(10, 30, 0)", datetime.time(10, 30)),
                 ("CHOOSE(2, 'a', 5)", 5)]
        for formula, expected in cases:
            with self.subTest(formula=formula):
                value = kexla.evaluate(formula)
                self.assertEqual(value, expected)
                self.assertIs(type(value), type(expected))

    def test_text_form(self):
        self.assertEqual(kexla.evaluate_text("7 / 2"), "3.5")
        self.assertEqual(kexla.evaluate_text("{12/25/95} + 0.75"), "12/25/95 18:00:00")

    def test_compile_error_carries_status_message_and_position(self):
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.evaluate("2 + ?")
        error = caught.exception
        self.assertEqual((error.status, error.position, error.formula), (8, 5, "2 + ?"))
        self.assertEqual(error.message, "Invalid character encountered in the expression")
        self.assertIn("position 5", str(error))

    def test_evaluation_error_has_no_position(self):
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.evaluate("1 / 0")
        self.assertEqual((caught.exception.status, caught.exception.position), (14, None))

    def test_blank_formulas_are_syntax_errors(self):
        # The library gives a blank formula no value; the binding calls it error 3, at the
        # 1-based position just after the blanks.
        for text in ("", "   ", "\t"):
            with self.subTest(text=text):
                with self.assertRaises(kexla.KexlaError) as caught:
                    kexla.evaluate(text)
                self.assertEqual((caught.exception.status, caught.exception.position),
                                 (3, len(text) + 1))
                with self.assertRaises(kexla.KexlaError):
                    kexla.evaluate_text(text)

    def test_text_that_is_no_formula_is_refused(self):
        for text, error in ((123, TypeError), (b"1+2", TypeError), (None, TypeError),
                            ("1\x00+2", ValueError)):
            with self.subTest(text=text):
                with self.assertRaises(error):
                    kexla.evaluate(text)
        with self.assertRaises(ValueError):
            kexla.evaluate("X", **{"X\x00Y": 1})

    def test_package_docstring_examples_run(self):
        failures, attempted = doctest.testmod(kexla, verbose=False, report=False)
        self.assertEqual(failures, 0)
        self.assertGreater(attempted, 0)

    def test_version_is_the_headers(self):
        header = (Path(__file__).resolve().parents[2] / "include" / "kxeval.h").read_text()
        version = re.search(r'#define KXEVAL_VERSION_STRING "([^"]*)"', header).group(1)
        self.assertEqual(kexla.__version__, version)

    def test_error_message(self):
        self.assertEqual(kexla.error_message(1), "The operation was successful")
        self.assertEqual(kexla.error_message(52), "")


class Formulas(unittest.TestCase):
    def test_compiled_once_evaluated_with_changing_variables(self):
        with kexla.Formula("PRICE * QTY", PRICE=9.5, QTY=int) as formula:
            self.assertEqual(formula.result_type, "Float")
            formula["qty"] = 3  # names compare without regard to case
            self.assertEqual(formula.evaluate(), 28.5)
            self.assertEqual(formula(QTY=4), 38.0)
            self.assertEqual(formula["Qty"], 4)
            self.assertEqual(formula.variables(), {"PRICE": 9.5, "QTY": 4})

    def test_values_of_each_type_round_trip_through_variables(self):
        values = {"I": -7, "F": 0.25, "B": True, "S": "Grüße", "D": datetime.datetime(2013, 4, 7, 9, 30)}
        with kexla.Formula("I", values) as formula:
            for name, value in values.items():
                with self.subTest(name=name):
                    self.assertEqual(formula[name], value)

    def test_stores_convert_to_the_variable_type(self):
        with kexla.Formula("N", N=0) as formula:
            formula["N"] = 2.7  # an Integer variable keeps its type
            self.assertEqual(formula.evaluate(), 2)
            formula["N"] = "7"  # text is read as the variable's type
            self.assertEqual(formula.evaluate(), 7)
            with self.assertRaises(kexla.KexlaError) as caught:
                formula["N"] = "text"
            self.assertEqual(caught.exception.status, 32)
            with self.assertRaises(KeyError):
                formula["MISSING"] = 1
            with self.assertRaises(KeyError):
                formula["MISSING"]

    def test_an_int_beyond_32_bits_is_declared_a_float(self):
        self.assertEqual(kexla.evaluate("BIG / 2", BIG=2**40), 2.0**39)

    def test_bracketed_names(self):
        self.assertEqual(kexla.evaluate("[Unit Price] * 2", **{"[Unit Price]": 1.25}), 2.5)

    def test_text_stores_by_the_variable_type(self):
        with kexla.Formula("S", S="", F=0.5, B=False, D=datetime.date(2000, 1, 1)) as formula:
            for name, text, value in (("S", " a b ", " a b "), ("F", "2.5", 2.5),
                                      ("B", "TRUE", True), ("D", "12/25/95",
                                                            datetime.datetime(1995, 12, 25))):
                with self.subTest(name=name):
                    formula[name] = text
                    self.assertEqual(formula[name], value)

    def test_names_hidden_by_keywords_functions_and_constants_are_refused(self):
        for name in ("PI", "pi", "RATE", "Sum", "TRUE", "MOD"):
            with self.subTest(name=name):
                with self.assertRaises(kexla.KexlaError) as caught:
                    kexla.evaluate(f"{name} + X", **{name: 3, "X": 1})
                self.assertEqual(caught.exception.status, 30)
                self.assertIn(name, caught.exception.message)
        self.assertEqual(kexla.evaluate("[PI] + 1", **{"[PI]": 3}), 4)

    def test_names_longer_than_formulas_read_are_refused(self):
        self.assertEqual(kexla.evaluate("B" * 32 + " + 1", **{"B" * 32: 2}), 3)
        for name in ("A" * 33, "[" + "x" * 31 + "]"):
            with self.subTest(name=name):
                with self.assertRaisesRegex(ValueError, "longer than 32 characters"):
                    kexla.Formula("1", **{name: 1})

    def test_unknown_variable_fails_to_compile(self):
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.Formula("A + B", A=1)
        self.assertEqual(caught.exception.status, 5)

    def test_closed_formula(self):
        formula = kexla.Formula("1")
        formula.close()
        formula.close()
        with self.assertRaises(ValueError):
            formula.evaluate()


class Constants(unittest.TestCase):
    def test_define_read_and_remove(self):
        kexla.add_constant("BIND_RATE", 0.05)
        kexla.add_constant("BIND_COUNT", 3)
        kexla.add_constant("BIND_NAME", "Ann")
        self.addCleanup(lambda: [kexla.remove_constant(n)
                                 for n in ("BIND_RATE", "BIND_COUNT", "BIND_NAME")])
        self.assertEqual(kexla.evaluate("BIND_RATE * 100"), 5.0)
        self.assertEqual(kexla.constant("bind_count"), 3)
        self.assertEqual(kexla.evaluate("BIND_NAME + '!'"), "Ann!")
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.add_constant("bind_rate", 1)
        self.assertEqual(caught.exception.status, 30)
        kexla.remove_constant("BIND_RATE")
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.constant("BIND_RATE")
        self.assertEqual(caught.exception.status, 5)


class HostFunctions(unittest.TestCase):
    def register(self, *args, **kwargs):
        function_id = kexla.register_function(*args, **kwargs)
        self.addCleanup(kexla.unregister_function, function_id)
        return function_id

    def test_python_callables_as_formula_functions(self):
        self.register("PY_HYPOT", lambda x, y=0.0: (x * x + y * y) ** 0.5, "FF", "F", min_args=1)
        self.register("PY_GREET", lambda who, n: f"hello {who}" * n, "SI", str)
        self.register("PY_PICK", lambda flag: 1 if flag else "no", "B", "A")
        # Char and BOOL results come only from host functions.
        self.register("PY_INITIAL", lambda text: text[:1], "S", "C")
        self.register("PY_FLAG", lambda n: n > 0, "I", "L")
        self.assertEqual(kexla.evaluate("PY_HYPOT(3, 4)"), 5.0)
        self.assertEqual(kexla.evaluate("PY_HYPOT(3)"), 3.0)
        self.assertEqual(kexla.evaluate("PY_GREET('Ann', 2)"), "hello Annhello Ann")
        self.assertEqual(kexla.evaluate("PY_PICK(TRUE)"), 1)
        self.assertEqual(kexla.evaluate("PY_PICK(FALSE)"), "no")
        self.assertEqual(kexla.evaluate("PY_INITIAL('Ann')"), "A")
        self.assertEqual(kexla.evaluate("PY_INITIAL('Ann') + 'x'"), "Ax")
        self.assertIs(kexla.evaluate("PY_FLAG(3)"), True)
        info = {f.name: f for f in kexla.functions()}["PY_HYPOT"]
        self.assertEqual(info, kexla.FunctionInfo("PY_HYPOT", "Float", "FF", 1))

    def test_failures_inside_a_function(self):
        def fail(x):
            if x < 0:
                raise kexla.KexlaError(20)
            raise RuntimeError("broken")
        self.register("PY_FAIL", fail, "F")
        self.register("PY_WIDE", lambda: 2**40, "", "I")
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.evaluate("PY_FAIL(-1)")
        self.assertEqual(caught.exception.status, 20)
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.evaluate("PY_FAIL(1)")
        self.assertEqual(caught.exception.status, 13)
        self.assertIsInstance(caught.exception.__cause__, RuntimeError)
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.evaluate("PY_WIDE()")
        self.assertEqual(caught.exception.status, 19)

    def test_exceptions_of_a_function_become_documented_statuses(self):
        # (what the function raises or returns, the status, the cause's type)
        cases = [(lambda: 1 / 0, 14, ZeroDivisionError), (lambda: math.sqrt(-1), 20, ValueError),
                 (lambda: math.exp(1000), 22, OverflowError),
                 (lambda: (_ for _ in ()).throw(ArithmeticError("x")), 21, ArithmeticError),
                 (lambda: {}["key"], 13, KeyError), (lambda: "text", 10, ValueError)]
        for number, (body, status, cause) in enumerate(cases):
            with self.subTest(status=status):
                name = f"PY_RAISE{number}"
                self.register(name, lambda body=body: body(), "", "F")
                with self.assertRaises(kexla.KexlaError) as caught:
                    kexla.evaluate(f"{name}()")
                self.assertEqual(caught.exception.status, status)
                self.assertIsInstance(caught.exception.__cause__, cause)

    def test_formula_compiled_before_unregistering_keeps_working(self):
        function_id = kexla.register_function("PY_TWICE", lambda x: 2 * x, "F")
        with kexla.Formula("PY_TWICE(21)") as formula:
            kexla.unregister_function(function_id)
            gc.collect()
            self.assertEqual(formula.evaluate(), 42.0)
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.evaluate("PY_TWICE(1)")
        self.assertEqual(caught.exception.status, 5)

    def test_registration_errors(self):
        with self.assertRaises(kexla.KexlaError) as caught:
            kexla.register_function("SIN", abs, "F")
        self.assertEqual(caught.exception.status, 30)
        with self.assertRaises(ValueError):
            kexla.register_function("PY_BAD", abs, "F", result="no such type")


class CopyValue(unittest.TestCase):
    def test_copy_through_the_hidden_result_pointer(self):
        # KXCOPYVALUE returns a packed record, which ctypes reaches as a first argument.
        from kexla._library import library
        from kexla._values import TExprValue, to_python
        lib = library()
        source, copy = TExprValue(), TExprValue()
        with kexla.Formula("'abc' + 'def'") as formula:
            self.assertEqual(lib.KXEVALUATEPRIM(formula._handle, source), 1)
        lib.KXCOPYVALUE(copy, source)
        self.assertNotEqual(copy.Payload.String, source.Payload.String)
        lib.KXFREEVALUE(source)
        self.assertEqual(to_python(copy), "abcdef")
        lib.KXFREEVALUE(copy)


class Threads(unittest.TestCase):
    def test_calls_from_many_threads_are_serialised(self):
        errors = []

        def work(n):
            try:
                with kexla.Formula("N * 2 + LENGTH(S)", N=n, S="x" * n) as formula:
                    for k in range(50):
                        formula["N"] = n + k
                        if formula.evaluate() != 2 * (n + k) + n:
                            errors.append((n, k))
            except Exception as error:  # reported below, not lost in the thread
                errors.append(error)

        threads = [threading.Thread(target=work, args=(n,)) for n in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(errors, [])


class MissingLibrary(unittest.TestCase):
    def attempt(self, environment):
        """Imports a copy of the package that has no library beside it or near it."""
        with tempfile.TemporaryDirectory() as directory:
            package = Path(directory, "a", "b", "c")
            shutil.copytree(Path(kexla.__file__).parent, package / "kexla",
                            ignore=shutil.ignore_patterns("*.so*", "__pycache__"))
            code = ("import kexla\n"
                    "try:\n"
                    "    kexla.evaluate('1')\n"
                    "except kexla.LibraryNotFoundError as error:\n"
                    "    print(error)\n")
            environment = dict(environment, PYTHONPATH=str(package))
            environment.pop("LD_PRELOAD", None)
            return subprocess.run([sys.executable, "-c", code], capture_output=True,
                                  text=True, env=environment, timeout=60).stdout

    def test_clear_message_when_nothing_is_found(self):
        environment = {k: v for k, v in os.environ.items() if k != "KEXLA_LIBRARY"}
        message = self.attempt(environment)
        self.assertIn("libkxeval.so not found", message)
        self.assertIn("KEXLA_LIBRARY", message)

    def test_clear_message_for_a_wrong_path(self):
        message = self.attempt(dict(os.environ, KEXLA_LIBRARY="/nonexistent/libkxeval.so"))
        self.assertIn("KEXLA_LIBRARY is '/nonexistent/libkxeval.so'", message)


if __name__ == "__main__":
    unittest.main()
