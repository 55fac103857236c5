#!/usr/bin/env python3
"""Counts the instructions and atomic operations per delivered value of every kxbench case under
callgrind, and writes docs/PERFORMANCE.md from those counts and the timing runs. bench/run.sh
calls it; see there.

  report.py count --bin kxbench --out DIR [--jobs N] [--filter REGEX]
  report.py write --time time.json [--time-threaded time.json] --counts DIR/counts.json
                  --doc docs/PERFORMANCE.md

Counts: each case runs twice under callgrind with a fixed number of iterations
(KXBENCH_ITERATIONS); the difference of the totals, divided by the values delivered in between,
is the cost of one value with start-up and set-up cancelled out. It repeats exactly. Atomic
operations are the executions of locked instructions (found with objdump) in the same difference,
counted once as the process is and once after it started a thread (KXBENCH_THREADED=1).
"""

import argparse
import concurrent.futures
import datetime
import json
import os
import platform
import re
import subprocess
import sys

# Values delivered in the shorter and the longer callgrind run of a case.
SHORT_VALUES = 1000
LONG_VALUES = 5000
# The cases whose instructions are broken down by function in the note, with more values so that
# every function's share is exact.
BREAKDOWN_CASES = {"BM_Pins_FloatToSinks/1": (2000, 12000),
                   "BM_Pins_LockReentrant": (1000, 11000)}

# Functions below this many instructions per value are summed up in one row.
BREAKDOWN_MIN = 10
# Everything of an existing note from this line on is kept when the note is rewritten.
KEEP_MARKER = "<!-- Written by hand from here on; bench/run.sh keeps it. -->"

PEERS = [
    ("this library", "BM_Pins_FloatToSinks"),
    ("Qt direct connection", "BM_Qt_FloatToSlots"),
    ("Boost.Signals2", "BM_Boost_FloatToSlots"),
    ("Boost.Signals2, slots tracking their receivers", "BM_BoostTracked_FloatToSlots"),
    ("vector of std::function", "BM_Function_FloatToReceivers"),
    ("virtual call loop", "BM_Direct_FloatToReceivers"),
]
COUNTS = [1, 16, 256]
BOOST = "BM_Boost_FloatToSlots"
DIRECT = "BM_Direct_FloatToReceivers"
PINS = "BM_Pins_FloatToSinks"
QT = "BM_Qt_FloatToSlots"
FORM_LOAD = "BM_Rtl_FormLoad"
PIN_FORM_LOAD = "BM_Pins_FormLoad"
PIN_FORM_CLOSE = "BM_Pins_FormClose"
CONNECT_BESIDE = "BM_Pins_ConnectBesideReceivers"
CONNECT = "BM_Pins_ConnectDisconnect"
QT_CONNECT = "BM_Qt_ConnectDisconnect"
MEMORY_PINS = "BM_Memory_Pins"
MEMORY_QT = "BM_Memory_Qt"
# Cases only timed: a form load under callgrind would take hours; the memory cases report
# counters, not costs per value; a connect beside N receivers is one value, not N.
TIME_ONLY = (FORM_LOAD, PIN_FORM_LOAD, PIN_FORM_CLOSE, MEMORY_PINS, MEMORY_QT, CONNECT_BESIDE)
CONVERTER = "BM_Pins_FloatToStringSinks"
LINK = "BM_Pins_LinkFloat"
FUNCTION = "BM_Function_FloatToReceivers"
CLOCK = "BM_Pins_ClockToSinks"
LOCKS = [
    ("re-entrant hold (TKXLock section)", "BM_Pins_LockReentrant"),
    ("re-entrant hold through IKXLock", "BM_Pins_LockReentrantInterface"),
    ("re-entrant hold of a pin's lock (ReadLock)", "BM_Pins_PinLockReentrant"),
    ("first hold of a free lock", "BM_Pins_LockUncontended"),
    ("destroy guard", "BM_Pins_DestroyGuard"),
    ("std::mutex lock + unlock", "BM_Std_MutexLockUnlock"),
    ("std::recursive_mutex, re-entrant", "BM_Std_RecursiveMutexReentrant"),
    ("std::recursive_mutex, first hold", "BM_Std_RecursiveMutexUncontended"),
    ("one atomic increment", "BM_Std_AtomicIncrement"),
]
MUTEX = "BM_Std_MutexLockUnlock"


def receivers_of(name):
    m = re.search(r"/(\d+)$", name)
    return int(m.group(1)) if m else 1


def filter_for(name):
    return "^" + re.escape(name) + "(/iterations:[0-9]+)?$"


# --- counting --------------------------------------------------------------------------------


def run_callgrind(binary, name, iterations, out_file, threaded):
    """Runs one case under callgrind; its totals (instructions, system calls)."""
    env = dict(os.environ, KXBENCH_ITERATIONS=str(iterations),
               KXBENCH_THREADED="1" if threaded else "0")
    # Costs per instruction address (not compressed), so that atomics can be told apart.
    cmd = ["valgrind", "--tool=callgrind", "--collect-systime=yes", "--dump-instr=yes",
           "--compress-pos=no", "--callgrind-out-file=" + out_file, binary,
           "--benchmark_filter=" + filter_for(name)]
    r = subprocess.run(cmd, env=env, capture_output=True, text=True)
    if r.returncode != 0 or "error_message" in r.stdout or "ERROR OCCURRED" in r.stdout:
        raise RuntimeError("callgrind run of %s failed:\n%s\n%s" % (name, r.stdout,
                                                                   r.stderr[-2000:]))
    if "/iterations:%d" % iterations not in r.stdout:
        raise RuntimeError("%s did not run %d iterations:\n%s" % (name, iterations, r.stdout))
    events, totals = None, None
    with open(out_file) as f:
        for line in f:
            if line.startswith("events:"):
                events = line.split()[1:]
            elif line.startswith("totals:"):
                totals = [int(v) for v in line.split()[1:]]
    values = dict(zip(events, totals))
    return values.get("Ir", 0), values.get("sysCount", 0)


def executions(out_file):
    """How often each instruction ran: {object path: {address: count}}. Addresses are those of
    the object file, as objdump shows them."""
    names, ob, skip = {}, None, False
    runs = {}
    with open(out_file) as f:
        for line in f:
            if skip:  # the inclusive cost of the call above
                skip = False
            elif line.startswith("0x"):
                parts = line.split()
                if len(parts) >= 3:
                    d = runs.setdefault(ob, {})
                    a = int(parts[0], 16)
                    d[a] = d.get(a, 0) + int(parts[2])
            elif line.startswith(("ob=", "cob=")):
                m = re.match(r"c?ob=\((\d+)\)\s*(.*)$", line.rstrip("\n"))
                if m.group(2):
                    names[m.group(1)] = m.group(2)
                if line.startswith("ob="):
                    ob = m.group(1)
            elif line.startswith("calls="):
                skip = True
    return {names.get(k, "?"): v for k, v in runs.items()}


_locked = {}


def locked_addresses(path):
    """Addresses of the atomic read-modify-write instructions of an object file: those with a
    lock prefix, and xchg with memory (locked without one)."""
    if path not in _locked:
        found = set()
        try:
            text = subprocess.run(["objdump", "-d", "--no-show-raw-insn", path],
                                  capture_output=True, text=True).stdout
        except OSError:
            text = ""
        for line in text.splitlines():
            m = re.match(r"\s*([0-9a-f]+):\s+(\S+)(.*)$", line)
            if not m:
                continue
            op, operands = m.group(2), m.group(3)
            if op == "lock" or (op.startswith("xchg") and "(" in operands):
                found.add(int(m.group(1), 16))
        _locked[path] = found
    return _locked[path]


def atomics_between(file1, file2):
    """Atomic read-modify-writes executed in run 2 beyond run 1."""
    a, b = executions(file1), executions(file2)
    total = 0
    for path, runs in b.items():
        before = a.get(path, {})
        changed = {addr: n - before.get(addr, 0) for addr, n in runs.items()
                   if n != before.get(addr, 0)}
        if changed and path.startswith("/"):
            locked = locked_addresses(path)
            total += sum(n for addr, n in changed.items() if addr in locked)
    return total


def iterations_for(values, receivers):
    return max(1, -(-values // receivers))


def count_case(binary, out_dir, name, short_values, long_values):
    n = receivers_of(name)
    i1, i2 = iterations_for(short_values, n), iterations_for(long_values, n)
    values = (i2 - i1) * n
    base = os.path.join(out_dir, "callgrind." + re.sub(r"[^A-Za-z0-9]+", "_", name))
    result = {"name": name, "receivers": n, "iterations": [i1, i2]}
    for threaded in (False, True):
        files = [base + (".threaded" if threaded else "") + ".%d.out" % i for i in (i1, i2)]
        (ir1, sys1), (ir2, sys2) = (run_callgrind(binary, name, i, f, threaded)
                                    for i, f in zip((i1, i2), files))
        atomics = atomics_between(*files) / values
        if threaded:
            result["atomics_threaded"] = atomics
            for f in files:
                os.remove(f)
        else:
            result.update(files=files, instructions=(ir2 - ir1) / values,
                          syscalls=(sys2 - sys1) / values, atomics=atomics)
    return result


def list_cases(binary, regex):
    env = {k: v for k, v in os.environ.items() if k != "KXBENCH_ITERATIONS"}
    out = subprocess.run([binary, "--benchmark_list_tests=true"], env=env, capture_output=True,
                         text=True, check=True).stdout
    return [n for n in out.split() if re.search(regex, n) and not n.startswith(TIME_ONLY)]


ANNOTATE_LINE = re.compile(r"^\s*([\d,]+)\s.*?\s(\S*:.*)$")


def self_costs(out_file):
    """Instructions per function (self cost, inlined code counted with its caller)."""
    text = subprocess.run(["callgrind_annotate", "--threshold=100", "--inclusive=no", "--auto=no",
                           out_file], capture_output=True, text=True, check=True).stdout
    costs, started = {}, False
    for line in text.splitlines():
        if "file:function" in line:
            started = True
            continue
        if not started or line.startswith("---"):
            continue
        if not line.strip():
            break
        m = ANNOTATE_LINE.match(line)
        if not m:
            continue
        where = re.sub(r"\s+\[[^\]]*\]$", "", m.group(2))  # the object file
        where = where.split(":", 1)[1] if ":" in where else where  # the source file
        costs[where] = costs.get(where, 0) + int(m.group(1).replace(",", ""))
    return costs


def short_name(fn):
    """A function's name without template and parameter lists."""
    fn = fn.replace("non-virtual thunk to ", "thunk ").replace("(anonymous namespace)::", "")
    for _ in range(8):
        fn2 = re.sub(r"<[^<>]*>", "", fn)
        fn2 = re.sub(r"\([^()]*\)", "", fn2)
        if fn2 == fn:
            break
        fn = fn2
    fn = re.sub(r"@@?GLIBC_[\d.]+", "", fn)
    fn = fn.replace(" const", "").strip()
    return fn


def breakdown(case):
    a, b = (self_costs(f) for f in case["files"])
    values = (case["iterations"][1] - case["iterations"][0]) * case["receivers"]
    rows = {}
    for fn in set(a) | set(b):
        v = (b.get(fn, 0) - a.get(fn, 0)) / values
        if abs(v) >= 0.5:
            key = short_name(fn)
            rows[key] = rows.get(key, 0) + v
    return sorted(rows.items(), key=lambda kv: -kv[1])


def cmd_count(args):
    os.makedirs(args.out, exist_ok=True)
    cases = list_cases(args.bin, args.filter)
    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for name in cases:
            short, long = BREAKDOWN_CASES.get(name, (SHORT_VALUES, LONG_VALUES))
            jobs.append(pool.submit(count_case, args.bin, args.out, name, short, long))
        results = {}
        for j in jobs:
            r = j.result()
            results[r["name"]] = r
            print("%-36s %9.1f instructions %6.2f atomics (%6.2f with threads) %5.2f kernel "
                  "calls per value" % (r["name"], r["instructions"], r["atomics"],
                                       r["atomics_threaded"], r["syscalls"]), flush=True)
    for name in BREAKDOWN_CASES:
        if name in results:
            results[name]["breakdown"] = breakdown(results[name])
    with open(os.path.join(args.out, "counts.json"), "w") as f:
        json.dump(results, f, indent=1)


# --- the note --------------------------------------------------------------------------------


def load_times(path):
    with open(path) as f:
        data = json.load(f)
    times, cv, medians = {}, {}, {}
    for b in data["benchmarks"]:
        if b.get("run_type") != "aggregate" or "error_occurred" in b and b["error_occurred"]:
            continue
        name = b["run_name"]
        if b["aggregate_name"] == "median":
            times[name] = b["ns_per_value"]
            medians[name] = b
        elif b["aggregate_name"] == "cv":
            cv[name] = b["ns_per_value"]
    return data["context"], times, cv, medians


def fmt(v, digits=None):
    if v is None:
        return "–"
    if digits is None:
        digits = 0 if v >= 100 else 1 if v >= 10 else 2
    return "{:,.{}f}".format(v, digits)


def ratio(a, b):
    return None if a is None or not b else a / b


def fmt_ratio(v):
    return "–" if v is None else "{:.2f}".format(v) if v < 10 else "{:.1f}".format(v)


def machine(context):
    model = "unknown processor"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    compiler = subprocess.run(["c++", "--version"], capture_output=True, text=True).stdout
    compiler = compiler.splitlines()[0] if compiler else "unknown compiler"
    loads = ", ".join("%.2f" % v for v in context.get("load_avg", []))
    return ("%s, %d cores at %d MHz (%s, kernel %s); %s; load average %s when the timing run "
            "began; the Google Benchmark library reports a %s build (the harness is the same for "
            "every case)" % (
                model, context.get("num_cpus", 0), context.get("mhz_per_cpu", 0),
                platform.machine(), platform.release(), compiler, loads or "unknown",
                context.get("library_build_type", "?")))


def git_state(root):
    try:
        head = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"],
                              capture_output=True, text=True, check=True).stdout.strip()
        dirty = subprocess.run(["git", "-C", root, "status", "--porcelain", "--", "pins",
                                "stdtypes", "rtl", "bench"],
                               capture_output=True, text=True).stdout.strip()
        return head + (" with uncommitted changes in the library or the suite" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


class Note:
    def __init__(self, times, cv, threaded, counts):
        self.times, self.cv, self.threaded, self.counts = times, cv, threaded, counts
        self.lines = []

    def t(self, name):
        return self.times.get(name)

    def tt(self, name):
        return self.threaded.get(name)

    def i(self, name):
        c = self.counts.get(name)
        return c["instructions"] if c else None

    def a(self, name):
        """Atomics per value, and with threads, as "2 (8)"."""
        c = self.counts.get(name)
        if not c or "atomics" not in c:
            return "–"

        def one(v):
            v = max(v, 0.0)
            return "%d" % round(v) if abs(v - round(v)) < 0.05 else "%.1f" % v

        text = one(c["atomics"])
        if c.get("atomics_threaded") is not None:
            text += " (%s)" % one(c["atomics_threaded"])
        return text

    def k(self, name):
        c = self.counts.get(name)
        return c["syscalls"] if c else None

    def add(self, *lines):
        self.lines.extend(lines)

    def table(self, header, rows, left=2):
        """A table whose first `left` columns are text and the others figures."""
        self.add("| " + " | ".join(header) + " |",
                 "|" + "|".join("---" if i < left else "---:" for i in range(len(header))) + "|")
        for r in rows:
            self.add("| " + " | ".join(r) + " |")
        self.add("")

    def spread(self, name):
        v = self.cv.get(name)
        return "–" if v is None else "%.0f%%" % (100 * v)


def cmd_write(args):
    context, times, cv, medians = load_times(args.time)
    threaded = load_times(args.time_threaded)[1] if args.time_threaded else {}
    with open(args.counts) as f:
        counts = json.load(f)
    n = Note(times, cv, threaded, counts)

    def counter(name, key):
        return medians.get(name, {}).get(key)
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
    today = datetime.date.today().isoformat()

    n.add("# Performance",
          "",
          "What one value costs on its way from a source pin to its receivers, measured beside the "
          "usual alternatives in one binary (`bench/`, target `kxbench`), so that every ratio "
          "below comes from the same run on the same machine.",
          "",
          "Rebuild and rerun everything, and rewrite this file:",
          "",
          "    bash bench/run.sh",
          "",
          "It builds `kxbench` in Release into `build-bench/`, times every case "
          "(`--benchmark_repetitions`, repetitions interleaved at random, median kept), counts "
          "the instructions and atomic operations of every case with `valgrind --tool=callgrind` "
          "and writes this file. It needs `valgrind`, `binutils` and `python3` besides the build "
          "packages. Regenerate whenever a hot path changes.",
          "",
          "## How to read the figures",
          "",
          "- **ns**: CPU time of one send divided by the receivers it reached, median of the "
          "repetitions; *cv* is their coefficient of variation. Shared machines swing by up to "
          "2× over seconds, so a time ratio is only as good as the quietest run.",
          "- **ns, threaded**: the same in a process that has started a thread "
          "(`KXBENCH_THREADED=1`). Until a process starts one, glibc leaves the lock prefix out "
          "of its mutex operations (the library's critical sections, `std::mutex`, the peers' "
          "mutexes alike); a program with threads pays for them.",
          "- **instr**: instructions of one delivered value, counted by callgrind. Each case runs "
          "twice with a fixed number of iterations (`KXBENCH_ITERATIONS`); the difference of the "
          "two totals over the values delivered in between cancels start-up and set-up. These "
          "figures repeat exactly and are the ones to compare across changes. They include the "
          "benchmark loop and the receiver's own work, about 20 instructions per value as the "
          "virtual call loop shows.",
          "- **atomics**: atomic read-modify-writes (locked instructions) per value, counted the "
          "same way, without threads and (in brackets) with. Each costs about as much as "
          "*one atomic increment* in the lock table, however few instructions it is; they "
          "explain most of the time that the instruction counts do not.",
          "- **kernel calls**: system calls per value under callgrind. Valgrind does not use the "
          "vDSO, so a clock read counts here although it stays in user space on a normal run.",
          "- Every receiver stores the value and counts it; a case that delivers a wrong number "
          "of values fails instead of reporting.",
          "- *÷ Boost* and *÷ direct* divide by Boost.Signals2's emit and by the loop of virtual "
          "calls at the same receiver count; below 1.0 is cheaper.",
          "",
          "Measured %s on %s. Source: %s." % (today, machine(context), git_state(root)),
          "")

    def figures(name):
        return [fmt(n.t(name)), n.spread(name), fmt(n.tt(name)), fmt(n.i(name)), n.a(name)]

    def ratios(name, *others):
        out = []
        for other in others:
            out += [fmt_ratio(ratio(n.t(name), n.t(other))),
                    fmt_ratio(ratio(n.i(name), n.i(other)))]
        return out

    head = ["ns", "cv", "ns, threaded", "instr", "atomics"]

    n.add("## A float value to N receivers", "",
          "The library: `TKXFloatSourcePin::SetValue` with a changing value, N connected "
          "`TKXFloatSinkPin`s whose change callback stores and counts. Peers: a Qt signal with "
          "`Qt::DirectConnection` to N `QObject` slots, a Boost.Signals2 `signal<void(float)>` "
          "with N slots, a `std::vector<std::function<void(float)>>`, and a loop of virtual "
          "calls (the floor). Per delivered value.", "")
    rows = []
    for count in COUNTS:
        boost, direct = "%s/%d" % (BOOST, count), "%s/%d" % (DIRECT, count)
        for label, prefix in PEERS:
            name = "%s/%d" % (prefix, count)
            rows.append([str(count), label] + figures(name) + ratios(name, boost, direct))
    n.table(["N", "sender"] + head + ["time ÷ Boost", "instr ÷ Boost", "time ÷ direct",
                                      "instr ÷ direct"], rows)
    n.add("What each sender guarantees besides calling its receivers:", "",
          "- **this library**: any thread may send while others connect, disconnect or free "
          "receivers; a receiver freed meanwhile is skipped, one being called is not freed until "
          "the call returns; receivers are served in an order that puts those reporting changes "
          "last; a receiver may send on, connect and disconnect (nesting limited, with an "
          "error).",
          "- **Qt direct connection**: connecting and disconnecting are thread-safe, but a "
          "receiver destroyed on another thread during the emission is not kept alive.",
          "- **Boost.Signals2**: thread-safe connection management; a slot disconnected during "
          "an emission may still be called once; the receiver's lifetime is the caller's "
          "affair.",
          "- **Boost.Signals2, slots tracking their receivers**: as above, and each slot locks a "
          "`weak_ptr` to its receiver for the call (`track_foreign`), so a receiver is kept alive "
          "across threads during the call and skipped once gone: the nearest peer to this "
          "library's guarantees.",
          "- **vector of std::function**, **virtual call loop**: nothing; single-threaded floors.",
          "")

    n.add("## Through the float-to-string converter", "",
          "The same source connected to N `TKXStringSinkPin`s: connecting puts a "
          "`TKXFloatToStringFormatConverter` in between, which formats the value and sends it on "
          "as a new operation (one converter serves all N). *÷ float* divides by the float "
          "delivery above.", "")
    rows = []
    for count in COUNTS:
        name = "%s/%d" % (CONVERTER, count)
        pins, boost = "%s/%d" % (PINS, count), "%s/%d" % (BOOST, count)
        rows.append([str(count), "converter"] + figures(name) + ratios(name, pins, boost))
    n.table(["N", "path"] + head + ["time ÷ float", "instr ÷ float", "time ÷ Boost",
                                    "instr ÷ Boost"], rows)

    n.add("## A clock pulse to N clock sinks", "",
          "`TKXClockSourcePin::Clock` to N `TKXClockSinkPin`s counting their pulses, against "
          "the float peers, which carry a value besides.", "")
    rows = []
    for count in COUNTS:
        name = "%s/%d" % (CLOCK, count)
        boost, direct = "%s/%d" % (BOOST, count), "%s/%d" % (DIRECT, count)
        rows.append([str(count), "clock"] + figures(name) + ratios(name, boost, direct))
    n.table(["N", "path"] + head + ["time ÷ Boost", "instr ÷ Boost", "time ÷ direct",
                                    "instr ÷ direct"], rows)

    n.add("## A change through a state link", "",
          "`TKXFloatStatePin::SetValue` on one member of a link; the other N members store and "
          "count it (a link of 2 and of 16). Peers: the nearest equivalent of a shared value "
          "with listeners, a Boost.Signals2 signal and a vector of `std::function` fanning out "
          "to N receivers. Per delivered value.", "")
    rows = []
    for count in (1, 15):
        boost = "%s/%d" % (BOOST, count)
        for label, prefix in (("state link", LINK), ("Boost.Signals2", BOOST),
                              ("vector of std::function", FUNCTION)):
            name = "%s/%d" % (prefix, count)
            rows.append([str(count), label] + figures(name) + ratios(name, boost))
    n.table(["N", "path"] + head + ["time ÷ Boost", "instr ÷ Boost"], rows)

    name = "BM_Pins_ConnectDisconnect"
    n.add("## Connect and disconnect", "",
          "`Connect` of a float sink to a float source holding a value (the new link delivers "
          "it), then `Disconnect`; per pair.", "")
    rows = [["connect + disconnect"] + figures(name),
            ["Qt: connect + disconnect, direct"] + figures(QT_CONNECT)]
    for count in COUNTS:
        rows.append(["the same beside %d receiver%s of the source (timed only)" %
                     (count, "s" if count > 1 else "")] +
                    figures("%s/%d" % (CONNECT_BESIDE, count)))
    n.table(["case"] + head, rows, left=1)

    n.add("## Lock holds", "",
          "One thread, no contention. The re-entrant hold is what a delivery takes most often: "
          "the thread already holds the lock. *÷ mutex* divides by `std::mutex` lock + unlock.",
          "")
    rows = []
    for label, name in LOCKS:
        kernel = n.k(name)
        rows.append([label] + figures(name) + ["–" if kernel is None else fmt(kernel, 2)] +
                    ratios(name, MUTEX))
    n.table(["hold"] + head + ["kernel calls", "time ÷ mutex", "instr ÷ mutex"], rows, left=1)

    n.add("## Loading a form", "",
          "A binary form whose root owns N plain components (`BM_Rtl_FormLoad/10` loads "
          "10,000), read through `ReadComponentFromBinary`; time per thousand components "
          "(not counted under callgrind). Loading is linear when the whole load of 20,000 takes "
          "twice that of 10,000.", "")
    rows = []
    for thousands in (10, 20):
        name = "%s/%d" % (FORM_LOAD, thousands)
        rows.append(["%d,000" % thousands, fmt(n.t(name)), n.spread(name), fmt(n.tt(name))])
    n.table(["components", "ns per thousand", "cv", "ns per thousand, threaded"], rows)

    n.add("## Loading and closing a form of wired pins", "",
          "A binary form whose root owns N/2 components with an integer source and an integer "
          "sink each; every sink names the next component's source (read later) and every "
          "source the previous component's sink, so half the references wait in placeholders "
          "until their pin is read (`BM_Pins_FormLoad/20` loads 20,000 pins). Closing frees the "
          "loaded form (`BM_Pins_FormClose`). Time per thousand pins, not counted under "
          "callgrind; both are linear when 20,000 take twice the time of 10,000.", "")
    rows = []
    for thousands in (1, 10, 20):
        load, close = ("%s/%d" % (c, thousands) for c in (PIN_FORM_LOAD, PIN_FORM_CLOSE))
        rows.append(["%d,000" % thousands, fmt(n.t(load)), n.spread(load), fmt(n.tt(load)),
                     fmt(n.t(close)), n.spread(close), fmt(n.tt(close))])
    n.table(["pins", "load, ns per thousand", "cv", "threaded", "close, ns per thousand", "cv",
             "threaded"], rows)

    n.add("## Memory", "",
          "Heap bytes in use (glibc's `mallinfo2`, chunk overhead included) after making 1,000 "
          "unconnected float source + float sink pairs (per pin: a pair over two), after "
          "connecting each pair (per connection) and after one value went through each (per "
          "pair). Peer: a Qt sender object with a float signal and a receiver object with a "
          "slot, connected directly (`BM_Memory_Qt`).", "")
    rows = []
    for label, name in (("this library", MEMORY_PINS), ("Qt objects", MEMORY_QT)):
        rows.append([label] + [fmt(counter(name, key), 0) for key in
                               ("bytes_per_pin", "bytes_per_connection", "bytes_after_value")])
    n.table(["case", "bytes per pin", "bytes per connection", "bytes after a value"], rows,
            left=1)

    # Goals.
    def verdict(ok):
        return "holds" if ok else "**does not hold**"

    n.add("## Goals", "",
          "Ratios from the tables above: time, time in a process with threads, instructions. "
          "A goal holds when all three are within its limit.", "")
    rows = []

    def goal(label, a, b, limit, extra_ok=True, extra=""):
        rs = [ratio(n.t(a), n.t(b)), ratio(n.tt(a), n.tt(b)), ratio(n.i(a), n.i(b))]
        known = [r for r in rs if r is not None]
        ok = extra_ok and len(known) >= 2 and all(r <= limit for r in known)
        rows.append([label, fmt_ratio(rs[0]), fmt_ratio(rs[1]), fmt_ratio(rs[2]) + extra,
                     verdict(ok)])

    for count in COUNTS:
        plural = "s" if count > 1 else ""
        pins, boost = "%s/%d" % (PINS, count), "%s/%d" % (BOOST, count)
        goal("float to %d sink%s ≤ 1.0 × Boost.Signals2" % (count, plural), pins, boost, 1.0)
    goal("converter ≤ 3 × float, 1 sink", CONVERTER + "/1", PINS + "/1", 3.0)
    goal("connect + disconnect ≤ 2 × Qt's", CONNECT, QT_CONNECT, 2.0)
    # Time only: the whole of 20,000 over that of 10,000 is twice the per-thousand ratio.
    def linear(label, case):
        ts = [n.t("%s/%d" % (case, k)) for k in (10, 20)]
        tts = [n.tt("%s/%d" % (case, k)) for k in (10, 20)]
        rs = [2 * r if r is not None else None for r in (ratio(ts[1], ts[0]), ratio(tts[1], tts[0]))]
        known = [r for r in rs if r is not None]
        rows.append([label, fmt_ratio(rs[0]), fmt_ratio(rs[1]), "–",
                     verdict(len(known) >= 1 and all(r <= 2.3 for r in known))])

    linear("form load t(20k) ≤ 2.3 × t(10k)", FORM_LOAD)
    linear("form of wired pins, load t(20k) ≤ 2.3 × t(10k)", PIN_FORM_LOAD)
    linear("form of wired pins, close t(20k) ≤ 2.3 × t(10k)", PIN_FORM_CLOSE)
    goal("256 sinks ≤ 1.5 × 16 sinks, per value", PINS + "/256", PINS + "/16", 1.5)
    kernel = n.k("BM_Pins_LockReentrant")
    goal("re-entrant hold ≤ 2 × std::mutex, no kernel call", "BM_Pins_LockReentrant", MUTEX, 2.0,
         kernel == 0, "; %s kernel calls" % fmt(kernel, 2))
    per_pin = counter(MEMORY_PINS, "bytes_per_pin")
    ours, qts = (counter(c, "bytes_per_connection") for c in (MEMORY_PINS, MEMORY_QT))
    rows.append(["a pin ≤ 400 bytes", "–", "–", "%s bytes" % fmt(per_pin, 0),
                 verdict(per_pin is not None and per_pin <= 400)])
    rows.append(["a connection < Qt's", "–", "–", "%s ÷ %s bytes" % (fmt(ours, 0), fmt(qts, 0)),
                 verdict(ours is not None and qts is not None and ours < qts)])
    n.table(["goal", "time", "time, threaded", "instructions", "verdict"], rows, left=1)
    n.add("The next mark, reported rather than required: Qt's direct connection.", "")
    rows = []
    for count in COUNTS:
        pins, qt = "%s/%d" % (PINS, count), "%s/%d" % (QT, count)
        rows.append(["float to %d sink%s ÷ Qt direct" % (count, "s" if count > 1 else ""),
                     fmt_ratio(ratio(n.t(pins), n.t(qt))), fmt_ratio(ratio(n.tt(pins), n.tt(qt))),
                     fmt_ratio(ratio(n.i(pins), n.i(qt)))])
    n.table(["ratio", "time", "time, threaded", "instructions"], rows, left=1)

    # Breakdown.
    for name, case in counts.items():
        if "breakdown" not in case:
            continue
        total = case["instructions"]
        n.add("## Where the instructions of `%s` go" % name, "",
              "Self cost per delivered value of every function that spends at least %d "
              "instructions (template and parameter lists left out; code inlined into a "
              "function counts with it), %s in all." % (BREAKDOWN_MIN, fmt(total)), "")
        shown = [(fn, v) for fn, v in case["breakdown"] if v >= BREAKDOWN_MIN]
        rest = total - sum(v for _, v in shown)
        rows = [["`%s`" % fn, fmt(v, 0), "%.1f%%" % (100 * v / total)] for fn, v in shown]
        rows.append(["everything else", fmt(rest, 0), "%.1f%%" % (100 * rest / total)])
        n.table(["function", "instr / value", "share"], rows, left=1)

    kept = ""
    if os.path.exists(args.doc):
        with open(args.doc) as f:
            old = f.read()
        if KEEP_MARKER in old:
            kept = "\n" + old[old.index(KEEP_MARKER):]
    with open(args.doc, "w") as f:
        f.write("\n".join(n.lines).rstrip() + "\n" + kept)
    print("wrote " + args.doc)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    sub = p.add_subparsers(dest="command", required=True)
    c = sub.add_parser("count")
    c.add_argument("--bin", required=True)
    c.add_argument("--out", required=True)
    c.add_argument("--jobs", type=int, default=2)
    c.add_argument("--filter", default=".")
    w = sub.add_parser("write")
    w.add_argument("--time", required=True)
    w.add_argument("--time-threaded")
    w.add_argument("--counts", required=True)
    w.add_argument("--doc", required=True)
    args = p.parse_args()
    {"count": cmd_count, "write": cmd_write}[args.command](args)


if __name__ == "__main__":
    sys.exit(main())
