"""processes.run_tests as CTest reads it: a script whose cases all pass ends
with 0, one with a failure with 1 whatever else, and one with a skipped case
and no failure with 77, naming the case, so that a missing tool is never
reported as a pass."""
import os
import subprocess
import sys
import tempfile
import textwrap
import unittest

TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class RunTests(unittest.TestCase):
    def run_script(self, cases):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "script.py")
            with open(path, "w") as f:
                f.write(textwrap.dedent(f"""\
                    import sys, unittest
                    sys.path.insert(0, {TESTS!r})
                    from support import processes
                    class Cases(unittest.TestCase):
                    """) + textwrap.indent(cases, "    ") + "processes.run_tests()\n")
            return subprocess.run([sys.executable, path], capture_output=True, text=True, timeout=60)

    def test_the_exit_status_says_passed_failed_or_skipped(self):
        passes = "def test_a(self): pass\n"
        skips = "def test_s(self): self.skipTest('no such tool')\n"
        fails = "def test_f(self): self.fail('wrong')\n"
        setup_skips = "@classmethod\ndef setUpClass(cls): raise unittest.SkipTest('no display')\n"
        for cases, status in ((passes, 0), (passes + skips, 77), (passes + skips + fails, 1), (fails, 1),
                              (passes + setup_skips, 77)):
            with self.subTest(cases=cases):
                result = self.run_script(cases)
                self.assertEqual(result.returncode, status, result.stdout + result.stderr)
                if status == 77:
                    self.assertRegex(result.stdout, r"^skipped: .*: no (such tool|display)$")


if __name__ == "__main__":
    unittest.main()
