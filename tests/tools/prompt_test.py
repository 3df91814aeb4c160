"""kexla at an interactive prompt, driven through a pseudo-terminal."""

import os
import pty
import select
import subprocess
import time
import unittest

KEXLA = os.environ.get("KEXLA_CLI", "kexla")
PROMPT = b"kexla> "


class Terminal:
    """kexla with a pseudo-terminal as its standard input, output and error."""

    def __init__(self, *args):
        self.master, slave = pty.openpty()
        self.process = subprocess.Popen([KEXLA, *args], stdin=slave, stdout=slave,
                                        stderr=slave, env=dict(os.environ, LC_ALL="C"),
                                        close_fds=True)
        os.close(slave)
        self.seen = b""

    def read_until(self, marker, timeout=20):
        """Everything up to and including the next marker."""
        deadline = time.monotonic() + timeout
        while marker not in self.seen:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"no {marker!r} in {self.seen!r}")
            ready, _, _ = select.select([self.master], [], [], remaining)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:  # the other end closed
                    chunk = b""
                if not chunk:
                    raise AssertionError(f"kexla ended before {marker!r}: {self.seen!r}")
                self.seen += chunk
        head, _, self.seen = self.seen.partition(marker)
        return (head + marker).decode().replace("\r\n", "\n")

    def send(self, line):
        """Types a line; returns what kexla printed in answer, up to its next prompt."""
        os.write(self.master, line.encode() + b"\n")
        answer = self.read_until(PROMPT)
        # The terminal echoes the line typed.
        return answer.split("\n", 1)[1][: -len(PROMPT)] if "\n" in answer else answer

    def quit(self):
        os.write(self.master, b"\x04")  # Ctrl-D: end of input
        status = self.process.wait(timeout=20)
        os.close(self.master)
        return status


class Prompt(unittest.TestCase):
    def test_session_with_variables_and_an_error(self):
        terminal = Terminal()
        self.addCleanup(lambda: terminal.process.poll() is None and terminal.process.kill())
        banner = terminal.read_until(PROMPT)
        self.assertIn("NAME := formula", banner)
        self.assertEqual(terminal.send("X := 6 * 7"), "42\n")
        self.assertEqual(terminal.send("x / 2"), "21\n")
        self.assertEqual(terminal.send("X := X + 1"), "43\n")
        self.assertEqual(terminal.send(""), "")
        answer = terminal.send("X + FOO")
        self.assertIn("error 5: Unknown identifier", answer)
        formula, caret = answer.splitlines()[1:3]
        self.assertEqual(formula, "  X + FOO")
        self.assertEqual(caret.index("^"), formula.index("FOO") + 3)
        self.assertEqual(terminal.quit(), 1)  # one formula failed

    def test_type_option_at_the_prompt(self):
        terminal = Terminal("--type")
        terminal.read_until(PROMPT)
        self.assertEqual(terminal.send("'a' + 'b'"), "ab (String)\n")
        self.assertEqual(terminal.quit(), 0)


if __name__ == "__main__":
    unittest.main()
