#!/usr/bin/env python3
"""Times contenders round by round: A, B, C, A, B, C, ... so that a quiet or a
busy stretch of a shared machine falls on all of them alike. Before every run:
the contender's preparation, dirty pages written, caches dropped (where
allowed), and every program of the run started once with a no-op, so the data
is cold while loading the programs is not measured.

    compare.py --title T --target T --runs N --settle CMD
               [--warmup N] [--rounds]
               --contender NAME PREPARE COMMAND [--contender ...] [--ratio NAME NAME ...]

The first contender is the one measured; the others are references. Prints
median, min and max per contender and the first one's median as a multiple of
each reference's median; --ratio adds the multiple of any two. --warmup runs
N rounds first that are not counted (memory a virtual machine has not yet
touched costs whoever touches it first); --rounds prints every round's times.
"""
import argparse
import statistics
import subprocess
import sys
import time


def sh(command):
    subprocess.run(["bash", "-c", command], check=True, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", required=True)
    parser.add_argument("--target", default="")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", default="sync")
    parser.add_argument("--warmup", type=int, default=0)
    parser.add_argument("--rounds", action="store_true")
    parser.add_argument("--contender", nargs=3, action="append", metavar=("NAME", "PREPARE", "COMMAND"),
                        required=True)
    parser.add_argument("--ratio", nargs=2, action="append", default=[], metavar=("NAME", "OTHER"))
    args = parser.parse_args()

    times = {name: [] for name, _, _ in args.contender}
    for round in range(args.warmup + args.runs):
        for name, prepare, command in args.contender:
            sh(prepare)
            sh(args.settle)
            start = time.perf_counter()
            result = subprocess.run(["bash", "-c", command], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True)
            elapsed = time.perf_counter() - start
            if result.returncode != 0:
                sys.exit(f"{name} failed ({result.returncode}): {result.stderr.strip()[:2000]}")
            if round >= args.warmup:
                times[name].append(elapsed)

    print(args.title)
    first = args.contender[0][0]
    first_median = statistics.median(times[first])
    for name, _, _ in args.contender:
        values = times[name]
        median = statistics.median(values)
        line = f"  {name:28s} median {median:7.3f} s  (min {min(values):7.3f}, max {max(values):7.3f})"
        if name != first:
            line += f"   {first} / this = {first_median / median:.2f}x"
        print(line)
        if args.rounds:
            print("    rounds: " + " ".join(f"{value:.3f}" for value in values))
    for name, other in args.ratio:
        ratio = statistics.median(times[name]) / statistics.median(times[other])
        print(f"  {name} / {other} = {ratio:.2f}x")
    if args.target:
        print(f"  target: {args.target}")
    print(flush=True)


if __name__ == "__main__":
    main()
