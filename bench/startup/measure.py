"""Times start-up to "ready" and the process tree's resident memory then,
for two commands in interleaved rounds; prints medians, spreads, ratios.

measure.py ROUNDS OURS... -- REFERENCE...
"""
import os
import signal
import statistics
import subprocess
import sys
import time


def tree_rss_kib(root):
    children = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
            ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        except (OSError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(pid))
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def one_run(cmd):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True, text=True)
    try:
        for line in proc.stdout:
            if line.strip() == "ready":
                break
        else:
            raise RuntimeError(f"{cmd[0]} ended before it was ready")
        elapsed = time.monotonic() - start
        time.sleep(0.3)
        rss = tree_rss_kib(proc.pid)
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
    return elapsed, rss


def main():
    rounds = int(sys.argv[1])
    split = sys.argv.index("--")
    ours, ref = sys.argv[2:split], sys.argv[split + 1:]
    results = {"ours": [], "ref": []}
    for r in range(rounds):
        order = [("ours", ours), ("ref", ref)] if r % 2 == 0 else [("ref", ref), ("ours", ours)]
        for name, cmd in order:
            results[name].append(one_run(cmd))
    def summary(name):
        times = [t for t, _ in results[name]]
        mems = [m for _, m in results[name]]
        return statistics.median(times), max(times) - min(times), statistics.median(mems), max(mems) - min(mems)
    ot, ots, om, oms = summary("ours")
    rt, rts, rm, rms = summary("ref")
    print(f"start-up to home page: Orkan-VX {ot * 1000:.0f} ms (spread {ots * 1000:.0f}), "
          f"bare view {rt * 1000:.0f} ms (spread {rts * 1000:.0f}): {ot / rt:.2f}x (target <= 1.3)")
    print(f"resident memory then:  Orkan-VX {om / 1024:.0f} MiB (spread {oms / 1024:.0f}), "
          f"bare view {rm / 1024:.0f} MiB (spread {rms / 1024:.0f}): {om / rm:.2f}x (target <= 1.2)")


if __name__ == "__main__":
    main()
