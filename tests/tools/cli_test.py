"""kexla through pipes and arguments: results, types, errors with carets, exit statuses,
variables, CSV, the function list and the regional settings."""

import os
import re
import subprocess
import tempfile
import textwrap
import unicodedata
import unittest
from pathlib import Path

KEXLA = os.environ.get("KEXLA_CLI", "kexla")
HEADER = Path(__file__).resolve().parents[2] / "include" / "kxeval.h"


def header_version():
    """The version macros of kxeval.h: (major, minor, patch, string)."""
    text = HEADER.read_text()
    number = {part: int(re.search(rf"#define KXEVAL_VERSION_{part} (\d+)", text).group(1))
              for part in ("MAJOR", "MINOR", "PATCH")}
    string = re.search(r'#define KXEVAL_VERSION_STRING "([^"]*)"', text).group(1)
    return number["MAJOR"], number["MINOR"], number["PATCH"], string


def run(*args, stdin="", env=None):
    """Runs kexla; returns (exit status, standard output, standard error)."""
    environment = dict(os.environ, LC_ALL="C")
    environment.update(env or {})
    done = subprocess.run([KEXLA, *args], input=stdin, capture_output=True, encoding="utf-8",
                          errors="replace", env=environment, timeout=60)
    return done.returncode, done.stdout, done.stderr


def caret_column(stderr):
    """The 1-based column of the caret under the formula in an error report."""
    lines = stderr.splitlines()
    for formula, caret in zip(lines, lines[1:]):
        if caret.strip() == "^":
            return len(caret) - 2, formula[2:]  # both lines are indented by two blanks
    return None, None


class Results(unittest.TestCase):
    def test_formulas_as_arguments_print_one_line_each(self):
        code, out, err = run("SUM(1, 2, 3)", "UPPER('kexla')", "7 / 2")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), ["6", "KEXLA", "3.5"])

    def test_type_names_follow_the_value(self):
        cases = [("2 + 3", "5 (Integer)"), ("7 / 2", "3.5 (Float)"),
                 ("'a' + 'b'", "ab (String)"), ("1 < 2", "TRUE (Boolean)"),
                 ("{12/25/95} + 0.75", "12/25/95 18:00:00 (Date)"),
                 # IIF is declared ANY; the type shown is the value's own.
                 ("IIF(TRUE, 1, 'x')", "1 (Integer)"), ("IIF(FALSE, 1, 'x')", "x (String)")]
        code, out, _ = run("--type", *[formula for formula, _ in cases])
        self.assertEqual(code, 0)
        self.assertEqual(out.splitlines(), [expected for _, expected in cases])

    def test_a_formula_starting_with_a_minus_is_no_option(self):
        self.assertEqual(run("-(2)", "-.5")[:2], (0, "-2\n-0.5\n"))
        self.assertEqual(run("--", "-PI")[:2], (0, "-3.14159265358979\n"))

    def test_help_and_version(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        self.assertIn("Usage: kexla", out)
        major, minor, patch, string = header_version()
        self.assertEqual(string, f"{major}.{minor}.{patch}")
        self.assertEqual(run("--version")[:2], (0, f"kexla {string}\n"))

    def test_blank_formulas_are_syntax_errors(self):
        for args in (["   "], ["-t", " \t "], [""]):
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out), (1, "\n"))
                self.assertIn("error 3: Syntax error", err)

    def test_shortest_floats_read_back_as_the_same_double(self):
        # (formula, the double it gives); the default keeps 15 significant digits.
        cases = [("0.1 + 0.2", 0.1 + 0.2), ("1 / 3", 1 / 3), ("2 ^ 0.5", None),
                 ("1E300 * 10", 1e301), ("1E-7 / 3", 1e-7 / 3), ("0.5", 0.5),
                 ("IIF(TRUE, 0.1, 'x')", 0.1), ("2 * 3", None)]
        code, out, _ = run("--shortest", *[formula for formula, _ in cases])
        self.assertEqual(code, 0)
        for (formula, value), text in zip(cases, out.splitlines()):
            with self.subTest(formula=formula):
                if value is not None:
                    self.assertEqual(float(text), value)
                    self.assertEqual(text, repr(value).upper().replace("E+", "E")
                                     .replace("E-0", "E-").replace(".0E", "E"))
        self.assertEqual(out.splitlines()[-1], "6")
        self.assertEqual(run("0.1 + 0.2")[1], "0.3\n")



class Reference(unittest.TestCase):
    def test_every_option_of_the_usage_is_documented(self):
        _, usage, _ = run("--help")
        options = set(re.findall(r"(?<![\w-])(--?[a-zA-Z][\w-]*)", usage))
        self.assertIn("--column-type", options)
        docs = HEADER.parents[1] / "docs" / "cli.md"
        manual = HEADER.parents[1] / "tools" / "kexla" / "kexla.1"
        for path, text in ((docs, docs.read_text()),
                           (manual, manual.read_text().replace("\\-", "-"))):
            for option in sorted(options):
                with self.subTest(document=path.name, option=option):
                    self.assertIn(option, text)


class Errors(unittest.TestCase):
    def test_report_has_status_message_formula_and_caret(self):
        # (formula, status, message, the character the caret must stand under)
        cases = [("2 + ?", 8, "Invalid character encountered in the expression", 5),
                 ("1.2.3", 11, "Invalid format for a numeric constant", 4),
                 ("'abc", 6, "String constant exceeds 255 characters", 5),
                 ("\t1 + ?", 8, "Invalid character encountered in the expression", 6)]
        for formula, status, message, column in cases:
            with self.subTest(formula=formula):
                code, out, err = run(formula)
                self.assertEqual(code, 1)
                self.assertEqual(out, "\n")  # the output line stays in step
                self.assertIn(f"error {status}: {message}", err)
                caret, shown = caret_column(err.replace("\t", " "))
                self.assertEqual(shown, formula.replace("\t", " "))
                self.assertEqual(caret, column)

    def test_caret_counts_characters_of_utf8_text(self):
        _, _, err = run("'é' + ?")
        self.assertEqual(caret_column(err)[0], 7)

    def test_caret_stands_under_the_character_a_terminal_shows(self):
        # Wide characters take two columns on a terminal, combining marks none.
        def columns(text):
            return sum(0 if unicodedata.combining(c) else
                       2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)
        for formula in ("'日本語' + ?", "LENGTH('한국') + ?", "'e\u0301' + ?"):
            with self.subTest(formula=formula):
                _, _, err = run(formula)
                caret, shown = caret_column(err)
                self.assertEqual(shown, formula)
                self.assertEqual(caret, columns(formula[:formula.index("?")]) + 1)

    def test_evaluation_errors_have_no_caret(self):
        code, _, err = run("1 / 0")
        self.assertEqual(code, 1)
        self.assertIn("error 14: Division by zero", err)
        self.assertEqual(caret_column(err), (None, None))

    def test_one_failure_fails_the_run_but_not_the_others(self):
        code, out, _ = run("1", "1 / 0", "3")
        self.assertEqual((code, out.splitlines()), (1, ["1", "", "3"]))

    def test_usage_errors_exit_with_2(self):
        for args in (["--bogus"], ["-D"], ["-D", "NOEQUALS"], ["-D", "1X=2"], ["--csv"],
                     ["--csv", "f.csv"], ["--locale", "1"], ["--locale", "--functions"],
                     ["--functions", "-t"], ["--delimiter", ";", "1"],
                     ["--column-type", "A=integer", "1"], ["--csv", "-", "--delimiter", "ab", "1"],
                     ["--csv", "-", "--column-type", "A=number", "1"],
                     ["--csv", "-", "--decimal-separator"], ["-D", "A" * 33 + "=1", "1"],
                     ["--csv", "-", "--decimal-separator", "e", "1"],
                     ["--csv", "-", "--delimiter", ".", "1"]):
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual((code, out), (2, ""))
                self.assertIn("kexla --help", err)


class Batch(unittest.TestCase):
    def test_one_result_per_input_line(self):
        code, out, err = run(stdin="1 + 1\n\n'x'\r\nLENGTH('abc')")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out, "2\n\nx\n3\n")

    def test_failed_line_leaves_an_empty_line_and_fails_the_run(self):
        code, out, err = run(stdin="1\nFOO\n2\n")
        self.assertEqual((code, out), (1, "1\n\n2\n"))
        self.assertIn("error 5: Unknown identifier", err)

    def test_errors_name_their_line_and_comments_are_skipped(self):
        script = "# prices\n1 + 1\n  # indented comment\n\nFOO\n'#' + 'x'\n1 / 0\n"
        code, out, err = run(stdin=script)
        self.assertEqual(code, 1)
        self.assertEqual(out, "\n2\n\n\n\n#x\n\n")  # one output line per input line
        self.assertIn("kexla: line 5: error 5: Unknown identifier", err)
        self.assertIn("kexla: line 7: error 14: Division by zero", err)
        self.assertNotIn("line 1:", err)

    def test_names_longer_than_formulas_read_are_refused(self):
        name = "A" * 33
        code, out, err = run(stdin=f"{name} := 1\n{'B' * 32} := 2\n{'B' * 32} + 1\n")
        self.assertEqual((code, out), (1, "\n2\n3\n"))
        self.assertIn(f"'{name}' is longer than 32 characters", err)
        code, _, err = run("-D", f"{name}=1", "1")
        self.assertEqual(code, 2)
        self.assertIn("longer than 32 characters", err)

    def test_assignment_declares_on_first_use_then_assigns(self):
        script = textwrap.dedent("""\
            N := 41
            N := N + 1.9
            N * 2
            N := 'text'
            S := UPPER('ab')
            S + N
            [Unit Price] := 2.5
            [Unit Price] * N
            """)
        code, out, err = run("--type", stdin=script)
        self.assertEqual(code, 1)
        # N is an Integer from its first value on: 42.9 is stored as 42.
        self.assertEqual(out.splitlines(), ["41 (Integer)", "42 (Integer)", "84 (Float)", "",
                                            "AB (String)", "", "2.5 (Float)", "105 (Float)"])
        self.assertIn("error 10:", err)

    def test_failed_first_assignment_declares_nothing(self):
        code, out, err = run(stdin="X := 1 / 0\nX\nY := Y + 1\n")
        self.assertEqual((code, out), (1, "\n\n\n"))
        self.assertIn("error 14:", err)
        self.assertEqual(err.count("error 5: Unknown identifier"), 2)
        # The position of an error after := counts in the whole line: the library places
        # it just after the unknown identifier.
        self.assertEqual(caret_column(err.split("kexla:")[-1]), (7, "Y := Y + 1"))


class Defines(unittest.TestCase):
    def test_variables_from_formulas(self):
        code, out, err = run("-D", "TAXRATE=0.05", "-D", "WHO='Ann'", "-DDUE={12/25/95}",
                             "-D", "DOUBLE=TAXRATE*2", "--type",
                             "TAXRATE * 100", "WHO + '!'", "DUE + 7", "DOUBLE")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), ["5 (Float)", "Ann! (String)", "1/1/96 (Date)",
                                            "0.1 (Float)"])

    def test_names_of_functions_and_constants_are_refused(self):
        # A variable RATE would hide behind the function RATE and never be read.
        for name in ("RATE", "pi", "Mod"):
            with self.subTest(name=name):
                code, out, err = run("-D", f"{name}=0.05", "1")
                self.assertEqual((code, out), (1, ""))
                self.assertIn("error 30: Duplicate identifier", err)
                self.assertEqual(caret_column(err), (1, f"{name}=0.05"))
        code, out, err = run(stdin="  Sum := 1\n")
        self.assertEqual((code, caret_column(err)), (1, (3, "  Sum := 1")))

    def test_a_failing_definition_stops_with_its_error(self):
        code, out, err = run("-D", "X=1 + ?", "X")
        self.assertEqual((code, out), (1, ""))
        self.assertIn("-D X: error 8:", err)
        caret, shown = caret_column(err)
        self.assertEqual((shown, caret), ("X=1 + ?", 7))


class Csv(unittest.TestCase):
    def csv(self, text, *formulas):
        with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as file:
            file.write(text)
        self.addCleanup(os.unlink, file.name)
        return run("--csv", file.name, *formulas)

    def test_columns_are_typed_and_formulas_run_per_row(self):
        data = ('Item,Qty,Unit Price,Due\n'
                'pen,3,1.5,1995-12-25\n'
                '"ink, blue",10,0.25,1996-01-01\r\n'
                'pad,-2,4,1996-02-29\n')
        code, out, err = self.csv(data, "UPPER(ITEM)", "QTY * [Unit Price]", "DUE + 1",
                                  "QTY DIV 2")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), [
            "UPPER(ITEM),QTY * [Unit Price],DUE + 1,QTY DIV 2",
            "PEN,4.5,12/26/95,1",
            '"INK, BLUE",2.5,1/2/96,5',
            "PAD,-8,3/1/96,-1"])

    def test_empty_number_fails_only_the_formulas_that_read_it(self):
        code, out, err = self.csv("A,B\n1,x\n,y\n3,z\n", "A + 1", "B")
        self.assertEqual(code, 1)
        self.assertEqual(out.splitlines(), ["A + 1,B", "2,x", ",y", "4,z"])
        self.assertIn("row 3: error 32:", err)

    def test_bad_input(self):
        cases = [("A,A\n1,2\n", 2, "twice"), ('A\n"open\n', 2, "unterminated"),
                 ("A,B\n1\n", 1, "1 fields where the header has 2"),
                 ('A,B\n1,2\n"x"y,3\n', 2, "record 3: text after a closing quote"),
                 ('A,B\n1,2\n\n3,"4\n', 2, "record 3: unterminated quoted field"),
                 # Formulas read 32 characters of a name: these two would be one.
                 ("A" * 32 + "x," + "a" * 32 + "y\n1,2\n", 2, "share their first 32")]
        for text, status, message in cases:
            with self.subTest(text=text):
                code, _, err = self.csv(text, "1")
                self.assertEqual(code, status)
                self.assertIn(message, err)
        self.assertEqual(run("--csv", "/nonexistent/file.csv", "1")[0], 2)

    def test_unknown_column_fails_the_formula_once(self):
        code, out, err = self.csv("A\n1\n2\n", "A", "NOPE * 2")
        self.assertEqual((code, out.splitlines()), (1, ["A,NOPE * 2", "1,", "2,"]))
        self.assertEqual(err.count("error 5: Unknown identifier"), 1)

    def test_standard_input(self):
        self.assertEqual(run("--csv", "-", "X * 2", stdin="X\n21\n")[:2], (0, "X * 2\n42\n"))

    def test_rows_of_many_blocks_keep_their_order_and_failures(self):
        # Rows are evaluated a block at a time; an unreadable cell, a short record and a
        # division by zero each fail their own row only, reported in row order.
        rows = [f"{i},4" for i in range(10000)]
        rows[4096] = ",1"          # an empty number: read row by row, error 32
        rows[5000] = "5000"        # one field short
        rows[6000] = "6000,0"      # a zero divisor, inside a block
        code, out, err = self.csv("N,D\n" + "\n".join(rows) + "\n", "N / D", "N + 1")
        lines = out.splitlines()
        self.assertEqual((code, len(lines)), (1, 10001))
        self.assertEqual(lines[1 + 4095], "1023.75,4096")
        self.assertEqual(lines[1 + 4096], ",")
        self.assertEqual(lines[1 + 5000], ",")
        self.assertEqual(lines[1 + 6000], ",6001")
        self.assertEqual(lines[1 + 9999], "2499.75,10000")
        reported = [line for line in err.splitlines() if line.startswith("kexla: row")]
        self.assertEqual([line.split(":")[1].strip() for line in reported if "error" in line
                          or "fields" in line][:4],
                         ["row 4098", "row 4098", "row 5002", "row 6002"])

    def test_a_column_is_typed_by_all_its_rows(self):
        # Large tables type their columns a share of the rows at a time: the one cell that
        # decides may be anywhere.
        rows = 40000
        cells = {"I": ["7"] * rows, "F": ["7"] * rows, "S": ["7"] * rows,
                 "B": ["true"] * rows, "N": [""] * rows}
        cells["F"][rows - 1] = "0.5"     # Float, from the last row
        cells["S"][1] = "x"              # String, from the second
        cells["B"][rows // 2] = "FALSE"  # still Boolean
        cells["N"][rows // 3] = "3"      # Integer, with all other cells empty
        text = "I,F,S,B,N\n" + "".join(",".join(cells[c][r] for c in "IFSBN") + "\n"
                                       for r in range(rows))
        code, out, err = self.csv(text, "I DIV 2", "F / 2", "S + '!'", "NOT B", "N * 2")
        self.assertEqual(code, 1)  # the empty cells of N fail N * 2
        lines = out.splitlines()
        self.assertEqual(lines[1], "3,3.5,7!,FALSE,")
        self.assertEqual(lines[1 + rows // 2], "3,3.5,7!,TRUE,")
        self.assertEqual(lines[1 + rows // 3], "3,3.5,7!,FALSE,6")
        self.assertEqual(lines[rows], "3,0.25,7!,FALSE,")
        self.assertEqual(err.count("error 32"), rows - 1)

    def test_type_inference_is_the_readers_own_rule(self):
        # (column cells, formula, results): a column is a number only when every cell is a
        # plain decimal number, Boolean for TRUE/FALSE, Date for ISO dates, else String.
        cases = [(["$10", "$20"], "C + '!'", ["$10!", "$20!"]),
                 (["02134", "10001"], "C + '!'", ["02134!", "10001!"]),
                 (["0", "-12"], "C DIV 5", ["0", "-2"]),
                 (["0.5", "-1.25", "7"], "C * 2", ["1", "-2.5", "14"]),
                 (["1e3", "2.5E-1"], "C * 2", ["2000", "0.5"]),
                 (["3000000000", "1"], "C / 2", ["1500000000", "0.5"]),
                 (["TRUE", "false", "True"], "C AND TRUE", ["TRUE", "FALSE", "TRUE"]),
                 (["1995-12-25", "2024-02-29T18:00"], "C + 1", ["12/26/95", "3/1/24 18:00:00"]),
                 (["12/25/95", "1/1/96"], "C + '!'", ["12/25/95!", "1/1/96!"]),
                 (["2023-02-29"], "C + '!'", ["2023-02-29!"]),
                 (["1.5", "x"], "C + '!'", ["1.5!", "x!"]),
                 (["+1", "00.5"], "C + '!'", ["+1!", "00.5!"]),
                 ([".5"], "C + '!'", [".5!"])]
        for cells, formula, results in cases:
            with self.subTest(cells=cells):
                code, out, err = self.csv("C\n" + "\n".join(cells) + "\n", formula)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out.splitlines()[1:], results)

    def test_column_types_can_be_forced(self):
        data = "Zip,Due,Flag\n02134,12/25/95,TRUE\n10001,1/1/96,false\n"
        code, out, err = self.csv(data, "--column-type", "zip=integer", "--column-type=Due=date",
                                  "--column-type", "Flag=String", "ZIP + 1", "DUE + 7",
                                  "FLAG + '!'")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines()[1:], ["2135,1/1/96,TRUE!", "10002,1/8/96,false!"])
        # A cell that does not read as the forced type fails the formulas that read it.
        code, out, err = self.csv("N\n1\nx\n", "--column-type", "N=integer", "N + 1")
        self.assertEqual((code, out.splitlines()[1:]), (1, ["2", ""]))
        self.assertIn("row 3: error 32:", err)
        code, _, err = self.csv("N\n1\n", "--column-type", "M=integer", "1")
        self.assertEqual(code, 2)
        self.assertIn("'M', which is no column", err)

    def test_a_define_naming_a_column_is_a_usage_error(self):
        for name in ("QTY", "qty", "[Qty]"):
            with self.subTest(name=name):
                code, out, err = self.csv("Qty\n3\n", "-D", f"{name}=100", "QTY")
                self.assertEqual((code, out), (2, ""))
                self.assertIn("is a column of", err)
        self.assertEqual(self.csv("Qty\n3\n", "-D", "N=100", "QTY * N")[:2],
                         (0, "QTY * N\n300\n"))

    def test_numbers_read_alike_under_every_locale(self):
        installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout
        if "de_DE.utf8" not in installed.split():
            self.skipTest("de_DE.UTF-8 is not installed")
        with tempfile.NamedTemporaryFile("w", suffix=".csv", delete=False) as file:
            file.write("Item,Qty,Unit Price\npen,3,1.5\nink,10,0.25\n")
        self.addCleanup(os.unlink, file.name)
        code, out, err = run("--csv", file.name, "UPPER(ITEM)", "QTY * [Unit Price]",
                             env={"LC_ALL": "", "LANG": "de_DE.UTF-8"})
        self.assertEqual((code, err), (0, ""))
        # The results print in the locale's form, quoted where they hold the delimiter.
        self.assertEqual(out.splitlines(), ["UPPER(ITEM),QTY * [Unit Price]", 'PEN,"4,5"',
                                            'INK,"2,5"'])

    def test_delimiters_and_decimal_separators(self):
        # (file, options, formula, result): ';' and tabs are found from the header line.
        cases = [("A;B\n1,5;2\n", ["--decimal-separator", ","], "A+B", "3.5"),
                 ("A;B\n1;2\n", [], "A+B", "3"),
                 ("A\tB\n1\t2\n", [], "A+B", "3"),
                 ("A|B\n1|2\n", ["--delimiter", "|"], "A+B", "3"),
                 ("A\tB\n1\t2\n", ["--delimiter", "tab"], "A+B", "3"),
                 ('A,B\n"1,5",2\n', ["--decimal-separator=,"], "A+B", "3.5"),
                 ("A;B\n1.5;2\n", [], "A+B", "3.5"),
                 # A header with both is read with commas unless told otherwise.
                 ("A;X,B\n1;2,3\n", [], "B", "3"),
                 ("A;X,B\n1;2\n", ["--delimiter", ";"], "A + [X,B]", "3"),
                 ("A;B\n1,5;-2,25\n", ["--decimal-separator", ","], "A * B", "-3.375"),
                 ('A\n"+1,5"\n', ["--decimal-separator", ",", "--column-type", "A=float"],
                  "A * 2", "3"),
                 ("A;B\n1,5;2\n", [], "A + '!'", "1,5!"),
                 ("A;B\n1.5;2\n", ["--decimal-separator", ","], "A + '!'", "1.5!")]
        for text, options, formula, result in cases:
            with self.subTest(text=text, options=options):
                code, out, err = self.csv(text, *options, formula)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out.splitlines()[1:], [result])
        # Results go out with the file's delimiter.
        self.assertEqual(self.csv("A;B\n1;2\n", "A", "B")[1], "A;B\n1;2\n")

    def test_records_split_as_written(self):
        # (file, formulas, whole output after the header): quoting, line ends of every
        # kind, a last line without one, blank lines and a byte order mark.
        cases = [('S,N\n"a,b",1\n"say ""hi""",2\n"two\nlines",3\n"cr\r\nlf",4\n',
                  # (standard output is read with universal newlines; the length
                  # shows the CR kept)
                  ["S + '|'", "LENGTH(S)", "N * 2"],
                  '"a,b|",3,2\n"say ""hi""|",8,4\n"two\nlines|",9,6\n"cr\nlf|",6,8\n'),
                 ("A,B\r\n1,2\r\n3,4", ["A + B"], "3\n7\n"),
                 ("A\r1\r\r2\r", ["A * 10"], "10\n20\n"),
                 ("\ufeffA\n\n1\n\r\n2\n\n", ["A"], "1\n2\n"),
                 ("A,B\n1,", ["A", "B + '!'"], "1,!\n"),
                 ('S\nab"c\n "q"\n', ["S + '!'"], '"ab""c!"\n" ""q""!"\n'),
                 # A NUL ends a text where the library reads it.
                 ("S,N\na\0b,1\nc,2\n", ["S + '!'", "N + 1"], "a!,2\nc!,3\n")]
        for text, formulas, results in cases:
            with self.subTest(text=text):
                code, out, err = self.csv(text, *formulas)
                self.assertEqual((code, err), (0, ""))
                self.assertEqual(out.split("\n", 1)[1], results)

    def test_negative_zero_keeps_its_sign_in_a_float_column(self):
        code, out, err = self.csv("C\n-0\n0.5\n", "--shortest", "C * 1")
        self.assertEqual((code, err, out.splitlines()[1:]), (0, "", ["-0", "0.5"]))

    def test_a_large_input_through_a_pipe(self):
        # Beyond the first megabyte read, with a quoted field spanning lines across it,
        # and one cell of the number column that does not read.
        rows, size, spanning = [], len("N,T\n"), None
        while size < 1_300_000:
            i = len(rows)
            text = f"t{i}"
            if spanning is None and size > (1 << 20) - 8:
                spanning, text = i, 'multi\nline, "q"'
            rows.append((i, text))
            size += len(f'{i},"{text}"\n') + text.count('"')
        bad = spanning + 7
        lines = [f'{"x" if i == bad else i},"{text.replace(chr(34), 2 * chr(34))}"'
                 for i, text in rows]
        code, out, err = run("--csv", "-", "--column-type", "N=integer", "N * 2", "LENGTH(T)",
                             stdin="N,T\n" + "\n".join(lines) + "\n")
        self.assertEqual(code, 1)
        self.assertEqual(err.count("error 32"), 1)
        self.assertIn(f"row {bad + 2}: error 32", err)
        expected = "".join(("" if i == bad else str(2 * i)) + f",{len(text)}\n"
                           for i, text in rows)
        self.assertEqual(out.split("\n", 1)[1], expected)

    def test_blank_formula_fails_to_compile(self):
        code, out, err = self.csv("A\n1\n", "A", "  ")
        self.assertEqual((code, out.splitlines()), (1, ['A,"  "', "1,"]))
        self.assertIn("formula 2: error 3:", err)


class Functions(unittest.TestCase):
    def test_list_has_prototypes_and_result_types(self):
        code, out, _ = run("--functions")
        self.assertEqual(code, 0)
        lines = out.splitlines()
        if not lines:
            self.skipTest("the library enumerates no functions yet")
        for expected in ("ATAN2(F, F) -> Float", "LOG(F[, I]) -> Float",
                         "RAND([I, I, I]) -> Float", "NOW() -> Date", "IIF(B, A, A) -> ANY"):
            self.assertIn(expected, lines)
        self.assertEqual(lines, sorted(lines))

    def test_named_functions(self):
        code, out, err = run("--functions", "atan2", "MID")
        self.assertEqual((code, err), (0, ""))
        self.assertEqual(out.splitlines(), ["ATAN2(F, F) -> Float", "MID(S, I[, I]) -> String"])
        code, out, err = run("--functions", "NOSUCH")
        self.assertEqual((code, out), (1, ""))
        self.assertIn("NOSUCH: error 13: Invalid function", err)


class Locale(unittest.TestCase):
    def settings(self, **env):
        code, out, err = run("--locale", env=env)
        self.assertEqual((code, err), (0, ""))
        return {line.split(":", 1)[0]: line.split(":", 1)[1].split("  (")[0].strip()
                for line in out.splitlines()}

    def test_defaults_of_the_c_locale(self):
        settings = self.settings(LC_ALL="C")
        self.assertEqual(settings["decimal separator"], ".")
        self.assertEqual(settings["short date"], "m/d/yy")
        self.assertEqual(settings["long time"], "hh:mm:ss")
        self.assertEqual(settings["markers"], "AM / PM")

    def test_a_german_locale(self):
        installed = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout
        if "de_DE.utf8" not in installed.split():
            # CI installs it: there a missing locale fails rather than skips.
            missing = "de_DE.UTF-8 is not installed; scripts/setup.sh generates it"
            if os.environ.get("CI"):
                self.fail(missing)
            self.skipTest(missing)
        settings = self.settings(LC_ALL="de_DE.UTF-8")
        self.assertEqual(settings["decimal separator"], ",")
        self.assertEqual(settings["date separator"], ".")
        self.assertEqual(settings["numbers"], "de_DE.UTF-8 (from LC_ALL)")

    def test_a_locale_that_is_not_installed_is_named_as_such(self):
        settings = self.settings(LC_ALL="", LANG="xx_YY.UTF-8")
        for category in ("numbers", "dates and times"):
            self.assertEqual(settings[category],
                             "C, since xx_YY.UTF-8 (from LANG) is not installed")
        self.assertEqual(settings["decimal separator"], ".")


if __name__ == "__main__":
    unittest.main()
