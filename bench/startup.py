#!/usr/bin/env python3
"""Start-up benchmark: Varnelo against a minimal Qt Quick tray program (the floor).

Each run starts the program with a profile of its own (HOME, the XDG folders and
TMPDIR point into a new temporary folder) and VARNELO_READY_FILE set. Varnelo is
started twice per run: as a returning user, whose preferences say onboarding is done
(the launch users live with every day, and the headline figures), and as a first
launch with an empty profile, which also opens the onboarding window. The program
appends "ready <ms>" to that file, read from CLOCK_MONOTONIC, once its status item is
on screen. Start-up is that timestamp minus CLOCK_MONOTONIC read just before the
fork/exec. The program is then left alone for the idle window; its voluntary context
switches over the window (summed over its threads) count its wake-ups, and VmRSS and
Pss are read at the window's end.

Then each program opens its panel, as a click on its status item would: Varnelo through
a second launch with the same profile (which hands over to the running instance), the
floor on SIGUSR1. After the panel wait, VmRSS is read again: the panel-open memory.

Runs alternate between the programs, after untimed warm-up runs that fill the page
cache. The medians are compared; the target is the returning launch's start-up within
1.3x of the floor and its idle RSS within 1.1x, and Varnelo's panel-open RSS at most
--panel-target MiB. The first launch is reported on its own line, for information.

With --trace-wakeups, one more returning launch runs under strace and the system calls
that ended a wait during the idle window are counted by what woke them (timer, socket,
pipe, eventfd, futex), per thread.
The exit code is 0 whether or not the targets hold, and 1 only when a run failed.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TARGET_RATIO = 1.3
RSS_TARGET_RATIO = 1.1
ONBOARDING_DONE = '{"version": 1, "values": {"onboarding.completed.v1": {"bool": true}}}\n'
PANEL_TARGET_MIB = 80
READY_VARIABLE = "VARNELO_READY_FILE"


class RunFailed(Exception):
    pass


def monotonic_ms():
    return time.clock_gettime(time.CLOCK_MONOTONIC) * 1000.0


def read_status_fields(path, names):
    values = {}
    with open(path) as status:
        for line in status:
            key, _, rest = line.partition(":")
            if key in names:
                values[key] = int(rest.split()[0])
    return values


def context_switches(pid):
    """Voluntary and involuntary switches summed over the process's live threads."""
    voluntary = involuntary = threads = 0
    task_dir = f"/proc/{pid}/task"
    for tid in os.listdir(task_dir):
        try:
            fields = read_status_fields(f"{task_dir}/{tid}/status",
                                        {"voluntary_ctxt_switches", "nonvoluntary_ctxt_switches"})
        except FileNotFoundError:
            continue  # The thread ended while being read.
        voluntary += fields.get("voluntary_ctxt_switches", 0)
        involuntary += fields.get("nonvoluntary_ctxt_switches", 0)
        threads += 1
    return voluntary, involuntary, threads


def memory_kib(pid):
    rss = read_status_fields(f"/proc/{pid}/status", {"VmRSS"}).get("VmRSS")
    pss = None
    try:
        pss = read_status_fields(f"/proc/{pid}/smaps_rollup", {"Pss"}).get("Pss")
    except (FileNotFoundError, PermissionError):
        pass
    return rss, pss


def stop(process):
    if process.poll() is not None:
        return
    process.send_signal(signal.SIGTERM)
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def open_panel(name, executable, process, env, output):
    """Opens the program's panel as a click on its status item would."""
    if name == "floor":
        process.send_signal(signal.SIGUSR1)
        return
    # A second launch hands over to the running instance, which opens its panel.
    try:
        second = subprocess.run([executable], env=env, stdin=subprocess.DEVNULL, stdout=output, stderr=output,
                                timeout=30)
    except subprocess.TimeoutExpired:
        raise RunFailed(f"a second launch of {executable} did not hand over within 30 s")
    if second.returncode != 0:
        raise RunFailed(f"a second launch of {executable} exited with {second.returncode}")


def make_profile(platform, returning):
    """A new profile folder and the environment that points the program into it."""
    profile = tempfile.mkdtemp(prefix="varnelo-bench-")
    env = dict(os.environ)
    for variable, folder in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_STATE_HOME", "state"),
                             ("XDG_DATA_HOME", "data"), ("XDG_CACHE_HOME", "cache"), ("TMPDIR", "tmp"),
                             ("XDG_RUNTIME_DIR", "run")):
        path = os.path.join(profile, folder)
        os.mkdir(path, 0o700)
        env[variable] = path
    if returning:
        # What a returning user's profile holds at the least: onboarding done.
        folder = os.path.join(env["XDG_CONFIG_HOME"], "varnelo")
        os.mkdir(folder, 0o700)
        with open(os.path.join(folder, "preferences.json"), "w") as preferences:
            preferences.write(ONBOARDING_DONE)
    env[READY_VARIABLE] = os.path.join(profile, "ready")
    if platform:
        env["QT_QPA_PLATFORM"] = platform
    return profile, env


def wait_until_ready(executable, process, ready_file, timeout_seconds):
    """The program's ready timestamp (CLOCK_MONOTONIC, ms) once it has written it."""
    deadline = time.monotonic() + timeout_seconds
    while True:
        if process.poll() is not None:
            raise RunFailed(f"{executable} exited with {process.returncode} before it was ready")
        if time.monotonic() > deadline:
            raise RunFailed(f"{executable} wrote no ready line within {timeout_seconds} s")
        try:
            with open(ready_file) as lines:
                for line in lines:
                    fields = line.split()
                    if len(fields) == 2 and fields[0] == "ready":
                        return float(fields[1])
        except FileNotFoundError:
            pass
        time.sleep(0.005)


def run_once(name, executable, platform, idle_seconds, panel_seconds, timeout_seconds, keep_output,
             returning=False):
    profile, env = make_profile(platform, returning)
    try:
        ready_file = env[READY_VARIABLE]
        output = None if keep_output else subprocess.DEVNULL

        start = monotonic_ms()
        process = subprocess.Popen([executable], env=env, stdin=subprocess.DEVNULL, stdout=output, stderr=output)
        try:
            ready_at = wait_until_ready(executable, process, ready_file, timeout_seconds)

            before = context_switches(process.pid)
            time.sleep(idle_seconds)
            if process.poll() is not None:
                raise RunFailed(f"{executable} exited with {process.returncode} while idle")
            after = context_switches(process.pid)
            rss, pss = memory_kib(process.pid)

            open_panel(name, executable, process, env, output)
            time.sleep(panel_seconds)
            if process.poll() is not None:
                raise RunFailed(f"{executable} exited with {process.returncode} after its panel was opened")
            panel_rss, _ = memory_kib(process.pid)
        finally:
            stop(process)

        return {
            "startup_ms": ready_at - start,
            "wakeups": after[0] - before[0],
            "preemptions": after[1] - before[1],
            "threads": after[2],
            "rss_kib": rss,
            "pss_kib": pss,
            "panel_rss_kib": panel_rss,
        }
    finally:
        shutil.rmtree(profile, ignore_errors=True)


WAIT_CALLS = ("poll", "ppoll", "epoll_wait", "epoll_pwait", "select", "pselect6", "futex", "nanosleep",
              "clock_nanosleep", "read")


def fd_kinds(pid):
    """What each file descriptor of the process is: a timer, an eventfd, a pipe, or the
    Unix socket's peer path where /proc/net/unix knows it."""
    sockets = {}
    try:
        with open("/proc/net/unix") as table:
            next(table)
            for line in table:
                fields = line.split()
                if len(fields) >= 8:
                    sockets[fields[6]] = fields[7]
    except OSError:
        pass
    kinds = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            target = os.readlink(f"/proc/{pid}/fd/{fd}")
        except OSError:
            continue
        if target.startswith("socket:["):
            inode = target[8:-1]
            kinds[int(fd)] = "socket " + (sockets.get(inode) or "(peer of a named socket)")
        elif target.startswith("anon_inode:"):
            kinds[int(fd)] = target[len("anon_inode:"):].strip("[]")
        elif target.startswith("pipe:"):
            kinds[int(fd)] = "pipe"
        else:
            kinds[int(fd)] = target
    return kinds


def trace_wakeups(executable, platform, idle_seconds, timeout_seconds):
    """Runs one returning launch under strace and counts, per thread, what ended each
    wait in the idle window after the ready line."""
    if not shutil.which("strace"):
        raise RunFailed("--trace-wakeups needs strace")
    profile, env = make_profile(platform, True)
    trace = os.path.join(profile, "trace")
    try:
        process = subprocess.Popen(["strace", "-f", "-ttt", "-qq", "-e", "trace=" + ",".join(WAIT_CALLS), "-o", trace,
                                    executable], env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        try:
            wait_until_ready(executable, process, env[READY_VARIABLE], timeout_seconds * 4)
            window_start = time.time()
            time.sleep(idle_seconds)
            window_end = time.time()
            children = [int(pid) for pid in open(f"/proc/{process.pid}/task/{process.pid}/children").read().split()]
            if not children:
                raise RunFailed("strace started no program")
            pid = children[0]
            kinds = fd_kinds(pid)
            names = {}
            for tid in os.listdir(f"/proc/{pid}/task"):
                with open(f"/proc/{pid}/task/{tid}/comm") as comm:
                    names[int(tid)] = comm.read().strip()
        finally:
            stop(process)

        counts = {}
        pending = {}
        with open(trace) as lines:
            for line in lines:
                fields = line.split(None, 2)
                if len(fields) < 3:
                    continue
                tid, stamp, rest = int(fields[0]), float(fields[1]), fields[2]
                if rest.endswith("<unfinished ...>\n"):
                    pending[tid] = rest.split("(", 1)[0]
                    continue
                if rest.startswith("<... "):
                    call = rest[5:].split(" ", 1)[0]
                    pending.pop(tid, None)
                else:
                    call = rest.split("(", 1)[0]
                if not (window_start <= stamp <= window_end) or call not in WAIT_CALLS:
                    continue
                if " = " not in rest:
                    continue
                result = rest.split(" = ", 1)[1].strip()
                if call == "futex":
                    cause = "futex: woken by another thread"
                elif call in ("nanosleep", "clock_nanosleep"):
                    cause = "sleep"
                elif call == "read":
                    continue
                elif result.startswith("0"):
                    cause = "timer (the wait's time-out)"
                else:
                    # poll's answer lists the descriptors that were ready: "1 ([{fd=5, revents=POLLIN}])".
                    fds = [int(part.split(",")[0]) for part in result.split("fd=")[1:]]
                    cause = ", ".join(sorted({kinds.get(fd, f"fd {fd}") for fd in fds})) or "ready, no descriptor named"
                key = (names.get(tid, f"thread {tid}"), cause)
                counts[key] = counts.get(key, 0) + 1
        print()
        print(f"what woke the returning launch in {idle_seconds:g} s after its ready line (strace slows it):")
        for (thread, cause), count in sorted(counts.items(), key=lambda item: -item[1]):
            print(f"  {count:4}  {thread:16} {cause}")
        if not counts:
            print("  nothing")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def median(runs, key):
    values = [run[key] for run in runs if run[key] is not None]
    return statistics.median(values) if values else None


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build-dir", default=os.path.join(here, "..", "build"),
                        help="build folder holding both programs (default: build)")
    parser.add_argument("--app", help="the varnelo executable (default: <build-dir>/src/app/varnelo)")
    parser.add_argument("--floor", help="the floor program (default: <build-dir>/bench/varnelo_bench_floor)")
    parser.add_argument("-n", "--runs", type=int, default=5, help="timed runs of each program (default: 5)")
    parser.add_argument("--warmup", type=int, default=1, help="untimed runs of each program first (default: 1)")
    parser.add_argument("--idle", type=float, default=5.0, help="idle seconds before memory is read (default: 5)")
    parser.add_argument("--panel-wait", type=float, default=3.0,
                        help="seconds between opening the panel and reading its memory (default: 3)")
    parser.add_argument("--panel-target", type=float, default=PANEL_TARGET_MIB,
                        help=f"panel-open RSS target in MiB (default: {PANEL_TARGET_MIB})")
    parser.add_argument("--timeout", type=float, default=30.0, help="seconds to wait for the ready line")
    parser.add_argument("--platform", default=None,
                        help="QT_QPA_PLATFORM for both programs (default: offscreen without DISPLAY/WAYLAND_DISPLAY, "
                             "else the session's own; use xcb under xvfb-run -a)")
    parser.add_argument("--show-output", action="store_true", help="let the programs write to this terminal")
    parser.add_argument("--trace-wakeups", action="store_true",
                        help="then trace one returning launch with strace and say what woke it in the idle window")
    args = parser.parse_args()

    app = args.app or os.path.join(args.build_dir, "src", "app", "varnelo")
    floor = args.floor or os.path.join(args.build_dir, "bench", "varnelo_bench_floor")
    for path in (app, floor):
        if not os.access(path, os.X_OK):
            print(f"Not an executable: {path} (build the varnelo and varnelo_bench_floor targets)", file=sys.stderr)
            return 1
    platform = args.platform
    if platform is None and not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        platform = "offscreen"
    shown_platform = platform or os.environ.get("QT_QPA_PLATFORM") or "session default"

    # (name shown, executable, returning user): Varnelo as users live with it, the floor,
    # and Varnelo's first launch with the onboarding window.
    programs = (("varnelo", app, True), ("floor", floor, False), ("first", app, False))
    results = {name: [] for name, _, _ in programs}
    print(f"platform {shown_platform}, {args.runs} runs each after {args.warmup} warm-up, {args.idle:g} s idle")
    try:
        for index in range(args.warmup + args.runs):
            for name, executable, returning in programs:
                run = run_once(name, executable, platform, args.idle, args.panel_wait, args.timeout,
                               args.show_output, returning)
                if index < args.warmup:
                    continue
                results[name].append(run)
                print(f"  {name:8} run {index - args.warmup + 1}: start-up {run['startup_ms']:8.1f} ms, "
                      f"RSS {run['rss_kib'] / 1024:6.1f} MiB, Pss {(run['pss_kib'] or 0) / 1024:6.1f} MiB, "
                      f"panel-open RSS {run['panel_rss_kib'] / 1024:6.1f} MiB, "
                      f"wake-ups {run['wakeups']:4} ({run['threads']} threads)", flush=True)
    except RunFailed as failure:
        print(f"Run failed: {failure}", file=sys.stderr)
        return 1

    print()
    print(f"{'median':10}{'start-up ms':>14}{'RSS MiB':>10}{'Pss MiB':>10}{'wake-ups/' + format(args.idle, 'g') + ' s':>16}"
          f"{'panel RSS MiB':>15}")
    summary = {}
    for name, _, _ in programs:
        runs = results[name]
        summary[name] = {key: median(runs, key)
                         for key in ("startup_ms", "rss_kib", "pss_kib", "wakeups", "panel_rss_kib")}
        figures = summary[name]
        pss = f"{figures['pss_kib'] / 1024:10.1f}" if figures["pss_kib"] is not None else f"{'-':>10}"
        print(f"{name:10}{figures['startup_ms']:14.1f}{figures['rss_kib'] / 1024:10.1f}{pss}"
              f"{figures['wakeups']:16g}{figures['panel_rss_kib'] / 1024:15.1f}")

    print()
    # Pss shares the libraries' pages with whatever else runs, so it is shown but not judged.
    for label, key, target in (("start-up", "startup_ms", TARGET_RATIO), ("idle RSS", "rss_kib", RSS_TARGET_RATIO),
                               ("idle Pss", "pss_kib", None)):
        app_value, floor_value = summary["varnelo"][key], summary["floor"][key]
        if app_value is None or not floor_value:
            continue
        ratio = app_value / floor_value
        if target is not None:
            verdict = "holds" if ratio <= target else "missed"
            print(f"{label:9} ratio {ratio:5.2f}x (target <= {target}x): {verdict}")
        else:
            print(f"{label:9} ratio {ratio:5.2f}x (for information)")
    panel_mib = summary["varnelo"]["panel_rss_kib"] / 1024
    verdict = "holds" if panel_mib <= args.panel_target else "missed"
    print(f"panel-open RSS {panel_mib:.1f} MiB, floor {summary['floor']['panel_rss_kib'] / 1024:.1f} MiB "
          f"(target <= {args.panel_target:g} MiB): {verdict}")
    first, floor_figures = summary["first"], summary["floor"]
    print(f"first launch (onboarding window open): start-up {first['startup_ms'] / floor_figures['startup_ms']:.2f}x, "
          f"idle RSS {first['rss_kib'] / floor_figures['rss_kib']:.2f}x, "
          f"{first['wakeups']:g} wake-ups in {args.idle:g} s (for information)")

    if args.trace_wakeups:
        try:
            trace_wakeups(app, platform, args.idle, args.timeout)
        except RunFailed as failure:
            print(f"Run failed: {failure}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
