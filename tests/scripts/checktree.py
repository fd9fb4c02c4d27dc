"""Runs one of scripts/ over a small source tree written for the test, and compares
the lines it printed with those expected."""
import os
import subprocess
import sys
import tempfile


def run_over_tree(script_name, files):
    """Writes `files` (path: text) into a fresh folder and runs the script over it;
    returns the exit code, the printed lines and the error output."""
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", script_name)
    with tempfile.TemporaryDirectory() as src:
        for path, text in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        run = subprocess.run([sys.executable, script, src], capture_output=True, text=True)
    return run.returncode, run.stdout.splitlines(), run.stderr


def verdict(returncode, found, expected, stderr):
    """0 when the script failed (exit 1) naming exactly `expected`; else prints both and returns 1."""
    if returncode == 1 and found == expected:
        return 0
    print("exit", returncode, "stderr:", stderr)
    print("found:\n  " + "\n  ".join(found))
    print("expected:\n  " + "\n  ".join(expected))
    return 1
