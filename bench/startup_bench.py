#!/usr/bin/env python3
"""Start-up benchmark: the real tessora-launcher (signed out, welcome screen) against a minimal Qt
Widgets window of 1440x810, started in turn under one Xvfb display.

With --sandbox PROGRAM the launcher is also measured with a restored session: a tessora-sandbox is started
on 127.0.0.1:8765 (the address the sandbox build names; one already answering there is used as it is),
the seeded account "player" signs in once, and each run starts with that saved session in its home (the
launcher checks the session and opens the catalogue; memory is read once it is shown).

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
import urllib.request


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


def write_saved_session(home, session):
    # What the launcher keeps after a sign-in: the saved session file in its data folder (owner-only).
    folder = os.path.join(home, "Tessora")
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = os.path.join(folder, "auth_session.json")
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    with os.fdopen(fd, "w") as f:
        json.dump({"schemaVersion": 1, "login": session["login"], "userId": session["userId"],
                   "accessToken": session["token"], "updatedAt": int(time.time() * 1e6)}, f)


def run_once(program, display, settle, timeout, session=None):
    work = tempfile.mkdtemp(prefix="tessora-startup-bench-")
    try:
        home = os.path.join(work, "home")
        runtime = os.path.join(work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        if session:
            write_saved_session(home, session)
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


SANDBOX = "http://127.0.0.1:8765"


def sandbox_answers():
    try:
        with urllib.request.urlopen(SANDBOX + "/__sandbox/health", timeout=1) as answer:
            return answer.status == 200
    except OSError:
        return False


def start_sandbox(program, data):
    """A sandbox on the build's address, or None when one already answers there."""
    if sandbox_answers():
        return None
    process = subprocess.Popen([program, "serve", "--port", "8765", "--data", data],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 120  # the first start of a data folder seeds it
    while time.time() < deadline:
        if sandbox_answers():
            return process
        if process.poll() is not None:
            raise RuntimeError(f"{program} exited with {process.returncode}")
        time.sleep(0.2)
    process.kill()
    raise RuntimeError("the sandbox did not answer within 120 s")


def sign_in(login, password):
    body = json.dumps({"login": login, "password": password, "source": "launcher_pc", "channel": "desktop"}).encode()
    request = urllib.request.Request(SANDBOX + "/auth/login/launcherPC", data=body,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=10) as answer:
        reply = json.load(answer)
    if reply.get("type") != "success":
        raise RuntimeError(f"the sandbox refused the sign-in: {reply}")
    return {"login": login, "userId": str(reply["userId"]), "token": reply["token"]}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--display", default=os.environ.get("DISPLAY"))
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--settle", type=float, default=5.0, help="seconds between the first frame and the memory reading")
    parser.add_argument("--timeout", type=float, default=30.0)
    parser.add_argument("--sandbox", help="tessora-sandbox: also measure a start with a restored session")
    parser.add_argument("--seed-password", default=os.environ.get("TESSORA_SANDBOX_SEED_PASSWORD", "tessora-demo"))
    args = parser.parse_args()
    if not args.display:
        sys.exit("no display: pass --display or set DISPLAY")

    programs = [("tessora-launcher", args.launcher, False), ("minimal window", args.minimal, False)]
    sandbox = None
    sandbox_data = None
    session = None
    if args.sandbox:
        sandbox_data = tempfile.mkdtemp(prefix="tessora-startup-bench-sandbox-")
        sandbox = start_sandbox(args.sandbox, sandbox_data)
        session = sign_in("player", args.seed_password)
        programs.insert(1, ("restored session", args.launcher, True))
    try:
        results = {name: [] for name, _, _ in programs}
        for run in range(1, args.runs + 1):
            for name, program, restored in programs:
                frame, rss, pss = run_once(program, args.display, args.settle, args.timeout, session if restored else None)
                results[name].append((frame, rss, pss))
                print(f"run {run}: {name:16} first frame {frame:7.1f} ms  RSS {rss:6.1f} MiB  PSS {pss:6.1f} MiB", flush=True)
    finally:
        if sandbox:
            sandbox.terminate()
            sandbox.wait()
        if sandbox_data:
            shutil.rmtree(sandbox_data, ignore_errors=True)

    medians = {name: [statistics.median(v[i] for v in values) for i in range(3)] for name, values in results.items()}
    minimal = medians["minimal window"]
    print()
    print(f"medians of {args.runs} runs    first frame      RSS        PSS")
    for name in results:
        frame, rss, pss = medians[name]
        print(f"{name:22} {frame:8.1f} ms {rss:7.1f} MiB {pss:7.1f} MiB")
    for name in results:
        if name == "minimal window":
            continue
        ratios = [medians[name][i] / minimal[i] for i in range(3)]
        print(f"{name + ' / minimal':28} {ratios[0]:5.2f}    {ratios[1]:7.2f}     {ratios[2]:7.2f}")
        print(f"  targets: first frame <= 1.3 ({'met' if ratios[0] <= 1.3 else 'missed'}), "
              f"RSS <= 1.5 ({'met' if ratios[1] <= 1.5 else 'missed'}); PSS ratio for reference")


if __name__ == "__main__":
    main()
