#!/usr/bin/env python3
"""Start-up benchmark: the real tessora-launcher (signed out, welcome screen) against a minimal Qt
Widgets window of 1440x810, started in turn under one Xvfb display.

For each run: the time from just before the process is started to the first frame (the readyAt of
the readiness file written after the first frame), then RSS and PSS of the process 5 seconds later
(/proc/<pid>/smaps_rollup). Prints the medians of each program and the launcher/minimal ratios.
"""
import argparse
import datetime
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def parse_ready_at(text):
    # "2026-12-15T07:01:06.123456Z"
    return datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc).timestamp()


def memory_kib(pid):
    values = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0] in ("Rss:", "Pss:"):
                values[parts[0][:-1]] = int(parts[1])
    return values["Rss"], values["Pss"]


def run_once(program, display, settle, timeout):
    work = tempfile.mkdtemp(prefix="tessora-startup-bench-")
    try:
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        ready = os.path.join(work, "ready.json")
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "DISPLAY": display,
            "QT_QPA_PLATFORM": "xcb",
            "LANG": os.environ.get("LANG", "C.UTF-8"),
        }
        started = time.time()
        process = subprocess.Popen([program, f"--bootstrap-ready-file={ready}"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = started + timeout
            content = ""
            while time.time() < deadline:
                if os.path.exists(ready):
                    with open(ready) as f:
                        content = f.read()
                    if content.endswith("\n"):
                        break
                if process.poll() is not None:
                    raise RuntimeError(f"{program} exited with {process.returncode} before its first frame")
                time.sleep(0.002)
            else:
                raise RuntimeError(f"{program} drew no frame within {timeout} s")
            first_frame_ms = (parse_ready_at(json.loads(content)["readyAt"]) - started) * 1000.0
            time.sleep(settle)
            if process.poll() is not None:
                raise RuntimeError(f"{program} exited with {process.returncode} after its first frame")
            rss, pss = memory_kib(process.pid)
            return first_frame_ms, rss / 1024.0, pss / 1024.0
        finally:
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--display", default=os.environ.get("DISPLAY"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds between the first frame and the memory reading")
    parser.add_argument("--timeout", type=float, default=30.0)
    args = parser.parse_args()
    if not args.display:
        sys.exit("no display: pass --display or set DISPLAY")

    programs = [("tessora-launcher", args.launcher), ("minimal window", args.minimal)]
    results = {name: [] for name, _ in programs}
    for run in range(1, args.runs + 1):
        for name, program in programs:
            frame, rss, pss = run_once(program, args.display, args.settle, args.timeout)
            results[name].append((frame, rss, pss))
            print(f"run {run}: {name:16} first frame {frame:7.1f} ms  RSS {rss:6.1f} MiB  PSS {pss:6.1f} MiB", flush=True)

    medians = {name: [statistics.median(v[i] for v in values) for i in range(3)] for name, values in results.items()}
    launcher, minimal = medians["tessora-launcher"], medians["minimal window"]
    print()
    print(f"medians of {args.runs} runs    first frame      RSS        PSS")
    for name in results:
        frame, rss, pss = medians[name]
        print(f"{name:22} {frame:8.1f} ms {rss:7.1f} MiB {pss:7.1f} MiB")
    ratios = [launcher[i] / minimal[i] for i in range(3)]
    print(f"{'ratio (launcher/minimal)':22} {ratios[0]:8.2f}    {ratios[1]:7.2f}     {ratios[2]:7.2f}")
    print(f"targets: first frame <= 1.3 ({'met' if ratios[0] <= 1.3 else 'missed'}), "
          f"RSS <= 1.5 ({'met' if ratios[1] <= 1.5 else 'missed'}); PSS ratio for reference")


if __name__ == "__main__":
    main()
