#!/usr/bin/env python3
"""Memory that hibernated accounts cost: the proportional set size (PSS) of the whole process
tree of `lumivane` (the program and every engine process under it) with 8 accounts of which 7
are hibernated, against the same program with only the one awake account.

The awake account is a custom service on a page served on 127.0.0.1, the same in both runs; the
hibernated ones are of several providers and never start, so nothing leaves the machine. Each
configuration runs --runs times (alternating), each on a virtual X display of its own when Xvfb
is installed (offscreen otherwise), and is measured once its page has loaded and the tree's PSS
has settled. The medians are compared: the cost of one hibernated account is their difference
divided by 7.

    python3 bench/hibernation_memory.py [--program build/bin/lumivane] [--runs 3]
"""
import argparse
import functools
import http.server
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

MIB = 1024 * 1024
HIBERNATED_PROVIDERS = ["gmail", "outlook", "slack", "teams", "zoho", "discord", "custom"]


def serve(folder):
    """A quiet static web server on a free loopback port; returns (server, port, requested paths)."""
    requested = []

    class Handler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            requested.append(self.path)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Handler, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server, server.server_address[1], requested


def preferences(address, hibernated):
    ids = ["custom-awake"] + ["%s-sleeper%d" % (p, n) for n, p in enumerate(HIBERNATED_PROVIDERS[:hibernated])]
    lines = ["[services]", "version=1", "count=%d" % len(ids)]
    lines += ["id%d=%s" % (n, i) for n, i in enumerate(ids)]
    for i in ids:
        lines += ["[service-%s]" % i, "provider=%s" % i.split("-")[0], "parent="]
    lines += ["[custom-awake]", "startup_url=" + address]
    for i in ids[1:]:
        lines += ["[%s]" % i, "hibernated=1"]
        if i.startswith("custom-"):
            lines.append("startup_url=" + address)
    lines += ["[sidebar]", "order=" + ",".join(ids)]
    return "\n".join(lines) + "\n"


def tree(root):
    """The pids of `root` and all its descendants."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
                parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
            except (OSError, ValueError):
                pass
    pids, todo = [], [root]
    while todo:
        pid = todo.pop()
        pids.append(pid)
        todo += [child for child, parent in parents.items() if parent == pid]
    return pids


def pss(root):
    """The summed PSS of the process tree in bytes."""
    total = 0
    for pid in tree(root):
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
                        break
        except OSError:
            pass  # ended meanwhile
    return total


def start_display():
    if not shutil.which("Xvfb"):
        return None, {"QT_QPA_PLATFORM": "offscreen"}
    for number in range(150 + os.getpid() % 50, 300):
        if os.path.exists("/tmp/.X%d-lock" % number) or os.path.exists("/tmp/.X11-unix/X%d" % number):
            continue
        server = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while time.time() < deadline and not os.path.exists("/tmp/.X11-unix/X%d" % number):
            time.sleep(0.05)
        if os.path.exists("/tmp/.X11-unix/X%d" % number):
            return server, {"DISPLAY": ":%d" % number, "QT_QPA_PLATFORM": "xcb"}
        server.kill()
        server.wait()
    sys.exit("no free X display number")


def measure(program, address, requested, hibernated):
    home = tempfile.mkdtemp(prefix="lumivane-bench-")
    display, env = start_display()
    try:
        os.makedirs(os.path.join(home, "Lumivane"))
        with open(os.path.join(home, "Lumivane", "preferences.ini"), "w") as f:
            f.write(preferences(address, hibernated))
        env = dict(os.environ, XDG_CONFIG_HOME=home, WAYLAND_DISPLAY="", XDG_SESSION_TYPE="x11",
                   QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu", LIBGL_ALWAYS_SOFTWARE="1", **env)
        del requested[:]
        child = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 120
            while not any(p.startswith("/awake/") for p in requested):
                if time.time() > deadline or child.poll() is not None:
                    sys.exit("the awake account's page was never asked for")
                time.sleep(0.1)
            # Settled: three readings a second apart within 1% of each other (at most 60 s).
            readings = []
            deadline = time.time() + 60
            while time.time() < deadline:
                readings.append(pss(child.pid))
                last = readings[-3:]
                if len(last) == 3 and max(last) - min(last) <= 0.01 * max(last):
                    break
                time.sleep(1)
            return statistics.median(readings[-3:])
        finally:
            child.send_signal(signal.SIGTERM)
            try:
                child.wait(20)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait()
    finally:
        if display:
            display.terminate()
            display.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(here, "..", "build", "bin", "lumivane"))
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    site = tempfile.mkdtemp(prefix="lumivane-bench-site-")
    os.makedirs(os.path.join(site, "awake"))
    with open(os.path.join(site, "awake", "index.html"), "w") as f:
        f.write("<html><head><title>Awake</title></head><body><h1>Awake account</h1></body></html>")
    server, port, requested = serve(site)
    address = "http://127.0.0.1:%d/awake/" % port
    results = {0: [], 7: []}
    try:
        for run in range(args.runs):
            for hibernated in (0, 7):
                value = measure(args.program, address, requested, hibernated)
                results[hibernated].append(value)
                print("run %d, 1 awake + %d hibernated: %.1f MiB" % (run + 1, hibernated, value / MIB), flush=True)
    finally:
        server.shutdown()
        shutil.rmtree(site, ignore_errors=True)
    alone = statistics.median(results[0])
    with_sleepers = statistics.median(results[7])
    each = (with_sleepers - alone) / 7
    print("median PSS, 1 awake account: %.1f MiB" % (alone / MIB))
    print("median PSS, 1 awake + 7 hibernated: %.1f MiB" % (with_sleepers / MIB))
    print("per hibernated account: %.3f MiB (target at most 1 MiB): %s"
          % (each / MIB, "met" if each <= MIB else "NOT met"))


if __name__ == "__main__":
    main()
