"""Shared pieces of the whole-program measurements: a board started from a build tree with its own
documents directory, its first frame waited for, and CPU read from /proc."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

MARKER = b"first frame on screen"
SCREEN = "1920x1080x24"
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def ensure_display(argv):
    """Runs this script again under Xvfb at 1920 x 1080 unless a display is set."""
    if os.environ.get("DISPLAY"):
        return
    if shutil.which("xvfb-run") is None:
        sys.exit("no DISPLAY and no xvfb-run")
    os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", f"-screen 0 {SCREEN}", sys.executable] + argv)


def board_home(keep_dir=None):
    """A documents directory holding the shipped config.toml with onboarding done, so the board
    starts straight into its idle display (no wizard)."""
    home = keep_dir or tempfile.mkdtemp(prefix="halvoro-measure-")
    docs = os.path.join(home, "halvoro")
    os.makedirs(docs, exist_ok=True)
    with open(os.path.join(ROOT, "assets", "config.toml"), encoding="utf-8") as f:
        text = f.read()
    text = re.sub(r"(?m)^onboarding_completed = false$", "onboarding_completed = true", text)
    with open(os.path.join(docs, "config.toml"), "w", encoding="utf-8") as f:
        f.write(text)
    return home


def start(argv, env_extra=None):
    env = dict(os.environ)
    env["NO_COLOR"] = "1"
    env.update(env_extra or {})
    started = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            cwd=ROOT, start_new_session=True)
    return proc, started


def wait_for_marker(proc, timeout=120.0):
    """Seconds from now until the program prints its first-frame line (read from its stderr);
    None when it ends or the time runs out. The rest of its output is drained in the background."""
    deadline = time.monotonic() + timeout
    buffered = b""
    fd = proc.stderr.fileno()
    os.set_blocking(fd, False)
    import select
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 0.5)
        if not ready:
            if proc.poll() is not None:
                return None
            continue
        chunk = os.read(fd, 65536)
        if not chunk:
            return None
        buffered += chunk
        if MARKER in buffered:
            line = buffered[buffered.rfind(b"\n", 0, buffered.find(MARKER)) + 1:]
            line = line.split(b"\n", 1)[0]
            drain(proc)
            return time.monotonic(), line.decode("utf-8", "replace")
    return None


def drain(proc):
    import threading

    def run():
        fd = proc.stderr.fileno()
        os.set_blocking(fd, True)
        while os.read(fd, 65536):
            pass

    threading.Thread(target=run, daemon=True).start()


def stop(proc):
    if proc.poll() is None:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


def cpu_ticks(path):
    """utime + stime of a /proc/<pid>[/task/<tid>]/stat file, in clock ticks."""
    with open(path, encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])


def load():
    with open("/proc/loadavg", encoding="ascii") as f:
        return " ".join(f.read().split()[:3])
