#!/usr/bin/env python3
"""A mutation run of tidewell1-render's input over every format it reads.

Each mutant of a seed (cut short, bytes changed in its header or anywhere,
a 32-bit size field set to an edge value, bytes inserted) is rendered by
the tool from a file, every tenth also from standard input. A run must end
in under 10 s with exit 0 or 1 and never by a signal, peak under
MEMORY_BOUND_MB of resident memory, print nothing on standard output but
audio and nothing on standard error but the tool's own lines; a cut-short
file must be refused; an accepted file must render the same bytes twice (a
render of memory the decoder never filled would differ). A sanitizer build
of the tool reports through its exit code and standard error, so the same
run finds those.

Usage: mutation_run.py TOOL SEED_FOLDER... [COUNT]
  TOOL         the built tidewell1-render
  SEED_FOLDER  the seeds the fuzz build writes (tests/fuzz/seeds/fuzz_render_input
               of the fuzz build folder; their first byte is the fuzz target's
               flag and is dropped here)
Prints a table per format and exits 1 on any crash, hang or failed check.
"""
import collections
import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile
import threading

EDGES = [0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFF, 0x10000]


def mutate(data, rng):
    """A mutant of `data` and the kind of change."""
    kind = rng.choice(["cut", "header", "anywhere", "field", "insert"])
    b = bytearray(data)
    if kind == "cut":
        return bytes(b[: rng.randrange(1, len(b))]), kind
    if kind == "header":
        for _ in range(rng.randint(1, 4)):
            b[rng.randrange(min(64, len(b)))] = rng.randrange(256)
    elif kind == "anywhere":
        for _ in range(rng.randint(1, 16)):
            b[rng.randrange(len(b))] ^= 1 << rng.randrange(8)
    elif kind == "field":
        at = rng.randrange(max(1, min(128, len(b) - 4)))
        value = rng.choice(EDGES)
        order = rng.choice(["little", "big"])
        b[at : at + 4] = value.to_bytes(4, order)
    else:
        at = rng.randrange(len(b))
        b[at:at] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 64)))
    return bytes(b), kind


# Far above a render's own 10 MB and the few MB of delay line at 768 kHz;
# a header's size or rate deciding an allocation would pass it.
MEMORY_BOUND_MB = 256


def render(tool, path, out, stdin=None):
    """Exit code (or "timeout"), standard error, standard output, peak RSS in MB."""
    args = [tool, "-" if stdin else path, out, "--force", "-q"]
    with open(path, "rb") if stdin else open(os.devnull, "rb") as feed, \
            tempfile.TemporaryFile() as err, tempfile.TemporaryFile() as stdout:
        child = subprocess.Popen(args, stdin=feed, stdout=stdout, stderr=err)
        timer = threading.Timer(10, child.kill)
        timer.start()
        _, status, usage = os.wait4(child.pid, 0)
        timed_out = not timer.is_alive()
        timer.cancel()
        child.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        stdout.seek(0)
        code = "timeout" if timed_out else child.returncode
        return code, err.read().decode(errors="replace"), stdout.read(), usage.ru_maxrss / 1024.0


def check(tool, work, index, name, data, kind, via_stdin):
    path = os.path.join(work, "m%d-%s" % (index, name))
    with open(path, "wb") as f:
        f.write(data)
    out = path + ".out.wav"
    code, err, stdout, peak = render(tool, path, out, via_stdin)
    problem = None
    foreign = [line for line in err.splitlines() if not line.startswith("tidewell1-render: ")]
    if code == "timeout":
        problem = "hang"
    elif code not in (0, 1):
        problem = "exit %s" % code
    elif peak > MEMORY_BOUND_MB:
        problem = "peak memory %.0f MB" % peak
    elif stdout:
        problem = "text on standard output: %r" % stdout[:40]
    elif foreign:
        problem = "foreign line on standard error: %r" % foreign[0][:80]
    elif code == 0 and kind == "cut" and os.path.getsize(path) < SIZES[name] and not name.startswith("pipe-"):
        problem = "cut-short file accepted"
    elif code == 0:
        first = open(out, "rb").read()
        again = render(tool, path, out, via_stdin)
        if again[0] != 0 or open(out, "rb").read() != first:
            problem = "two renders differ"
        elif not first:
            problem = "empty output accepted"
        else:
            piped = render(tool, path, "-", via_stdin)
            if piped[0] != 0 or not piped[2].startswith(b"RIFF"):
                problem = "standard output is not a WAV stream"
    PEAKS.append(peak)
    for f in (path, out):
        if os.path.exists(f):
            os.remove(f)
    return name, kind, code, problem, err.strip()


SIZES = {}
PEAKS = []


def main():
    tool, rest = sys.argv[1], sys.argv[2:]
    count = int(rest.pop()) if rest and rest[-1].isdigit() else 4000
    rng = random.Random(23)
    originals = {}
    for seeds in rest:
        for name in sorted(os.listdir(seeds)):
            # Hash-named inputs of a fuzz corpus are left out: the seeds are
            # whole files, and each mutant is one change away from one.
            if not name.startswith(".") and not (len(name) == 40 and name.isalnum()):
                originals[name] = open(os.path.join(seeds, name), "rb").read()[1:]
                SIZES[name] = len(originals[name])
    names = sorted(originals)
    # Each mutant is made in its worker from a seed of its own: the run holds
    # no mutant it is not rendering, so the harness stays small, and a
    # child's peak (ru_maxrss counts the parent's pages it forked with) is
    # the tool's.
    seeds_of = [rng.randrange(1 << 30) for _ in range(count)]

    def job(i):
        name = names[i % len(names)]
        data, kind = mutate(originals[name], random.Random(seeds_of[i]))
        return check(tool, work, i, name, data, kind, i % 10 == 0)

    results = collections.defaultdict(collections.Counter)
    problems = []
    with tempfile.TemporaryDirectory() as work, concurrent.futures.ThreadPoolExecutor(6) as pool:
        futures = [pool.submit(job, i) for i in range(count)]
        for future in concurrent.futures.as_completed(futures):
            name, kind, code, problem, err = future.result()
            results[name]["inputs"] += 1
            results[name]["refused" if code == 1 else "rendered" if code == 0 else "other"] += 1
            if problem:
                results[name]["problems"] += 1
                problems.append((name, kind, problem, err))

    print("| Seed | Inputs | Refused | Rendered | Problems |")
    print("|---|---|---|---|---|")
    total = collections.Counter()
    for name in names:
        r = results[name]
        total.update(r)
        print("| %s | %d | %d | %d | %d |" % (name, r["inputs"], r["refused"], r["rendered"], r["problems"]))
    print("| all | %d | %d | %d | %d |" % (total["inputs"], total["refused"], total["rendered"], total["problems"]))
    print("peak resident memory: %.1f MB (bound %d MB)" % (max(PEAKS), MEMORY_BOUND_MB))
    for name, kind, problem, err in problems[:40]:
        print("%s (%s): %s  %s" % (name, kind, problem, err[:200]))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
