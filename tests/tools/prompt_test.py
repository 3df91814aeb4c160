"""kexla at an interactive prompt, driven through a pseudo-terminal."""

import fcntl
import os
import pty
import re
import select
import subprocess
import termios
import time
import unittest

KEXLA = os.environ.get("KEXLA_CLI", "kexla")
PROMPT = b"kexla> "


class Terminal:
    """kexla with a pseudo-terminal as its standard input, output and error."""

    def __init__(self, *args):
        self.master, slave = pty.openpty()

        def own_terminal():
            # The pseudo-terminal becomes kexla's controlling terminal, so Ctrl-C typed
            # there interrupts kexla (and nothing else).
            os.setsid()
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen([KEXLA, *args], stdin=slave, stdout=slave,
                                        stderr=slave, env=dict(os.environ, LC_ALL="C"),
                                        close_fds=True, preexec_fn=own_terminal)
        # The master's own settings are not the terminal's: the editor's mode is read
        # from the terminal's side.
        self.terminal_name = os.ttyname(slave)
        os.close(slave)
        self.seen = b""
        self.editing = True  # until the terminal shows otherwise

    def wait_for_editor(self):
        """Waits until the line editor has the terminal in its own mode. It draws the prompt
        first and switches the mode after, and a key typed in between goes through the
        terminal's cooked mode: a Ctrl-D there reaches the editor as a NUL, not as the end.
        Without a line editor the mode never switches, and the first wait tells so."""
        if not self.editing:
            return
        deadline = time.monotonic() + 2
        while self.terminal_mode() & termios.ICANON:
            if time.monotonic() > deadline:
                self.editing = False
                return
            time.sleep(0.005)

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

    def terminal_mode(self):
        side = os.open(self.terminal_name, os.O_RDWR | os.O_NOCTTY)
        try:
            return termios.tcgetattr(side)[3]
        finally:
            os.close(side)

    def send(self, line, end=b"\n"):
        """Types a line; returns what kexla printed in answer, up to its next prompt."""
        self.wait_for_editor()
        os.write(self.master, line.encode() + end)
        answer = self.read_until(PROMPT)[: -len(PROMPT)]
        # Drop the echo of the line typed: the terminal's or the line editor's, which may
        # draw the line more than once (with cursor movements) when input comes in parts.
        answer = re.sub(r"\x1b\[[0-9;]*[A-Za-z]", "", answer)
        kept = [text for text in (part.split("\r")[-1] for part in answer.split("\n"))
                if text.strip() and text not in (line, PROMPT.decode() + line)]
        return "".join(text + "\n" for text in kept)

    def quit(self, keys=b"\x04"):
        """Ends the session (Ctrl-D by default); returns kexla's exit status. What kexla
        writes meanwhile is read, as a terminal would, so it never waits on its output."""
        self.wait_for_editor()
        os.write(self.master, keys)
        deadline = time.monotonic() + 30
        # A loaded machine can lose the race between a line editor redrawing and the key;
        # the key is typed again now and then, as a person would.
        resend = time.monotonic() + 5
        while self.process.poll() is None and time.monotonic() < deadline:
            if time.monotonic() > resend:
                os.write(self.master, keys)
                resend = time.monotonic() + 5
            ready, _, _ = select.select([self.master], [], [], 0.1)
            if ready:
                try:
                    os.read(self.master, 4096)
                except OSError:
                    pass
        status = self.process.wait(timeout=5)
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
        # An interactive session that ends normally succeeds, whatever failed on the way.
        self.assertEqual(terminal.quit(), 0)

    def test_ctrl_c_cancels_the_line_and_the_session_goes_on(self):
        terminal = Terminal()
        self.addCleanup(lambda: terminal.process.poll() is None and terminal.process.kill())
        terminal.read_until(PROMPT)
        terminal.wait_for_editor()
        os.write(terminal.master, b"2 +")
        time.sleep(0.2)
        os.write(terminal.master, b"\x03")  # Ctrl-C
        terminal.read_until(PROMPT)
        self.assertIsNone(terminal.process.poll())
        self.assertEqual(terminal.send("3 + 4"), "7\n")  # the cancelled "2 +" is gone
        self.assertEqual(terminal.quit(), 0)

    def test_commands_and_comments(self):
        terminal = Terminal()
        self.addCleanup(lambda: terminal.process.poll() is None and terminal.process.kill())
        terminal.read_until(PROMPT)
        self.assertEqual(terminal.send("0.1 + 0.2"), "0.3\n")
        self.assertEqual(terminal.send(":shortest on"), "")
        self.assertEqual(terminal.send("0.1 + 0.2"), "0.30000000000000004\n")
        self.assertEqual(terminal.send(":type on"), "")
        self.assertEqual(terminal.send("1 / 4"), "0.25 (Float)\n")
        self.assertEqual(terminal.send("# a comment"), "")
        self.assertIn(":shortest on|off", terminal.send(":help"))
        self.assertIn("unknown command ':nope'", terminal.send(":nope"))
        self.assertIn("error 3: Syntax error", terminal.send("X := "))
        self.assertEqual(terminal.quit(b":quit\n"), 0)

    def test_history_recalls_the_previous_line(self):
        terminal = Terminal()
        self.addCleanup(lambda: terminal.process.poll() is None and terminal.process.kill())
        terminal.read_until(PROMPT)
        self.assertEqual(terminal.send("6 * 7"), "42\n")
        answer = terminal.send("", end=b"\x1b[A\n")  # the up arrow, then Enter
        if "42" not in answer:
            self.skipTest("kexla was built without libedit: no line editing")
        self.assertTrue(answer.endswith("42\n"), answer)
        self.assertEqual(terminal.quit(), 0)

    def test_type_option_at_the_prompt(self):
        terminal = Terminal("--type")
        terminal.read_until(PROMPT)
        self.assertEqual(terminal.send("'a' + 'b'"), "ab (String)\n")
        self.assertEqual(terminal.quit(), 0)


if __name__ == "__main__":
    unittest.main()
