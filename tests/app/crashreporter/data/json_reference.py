#!/usr/bin/env python3
"""Reference side of the JSON reader test, on Python's own json module.

  json_reference.py generate FOLDER COUNT SEED   writes COUNT random standard JSON objects
                                                 as FOLDER/case_NNNN.json
  json_reference.py compare FOLDER               compares each case_NNNN.json, decoded by
                                                 Python, with the reader's case_NNNN.out
Exit code 0 when every case matches; mismatches are printed.
"""
import json
import math
import os
import random
import sys

ALPHABET = ["a", "b", "z", "A", "0", "9", " ", "%", "%1", "/", "\\", '"', "\n", "\r", "\t", "\b", "\f",
            "\x01", "\x1f", "\x7f", "é", "ß", "€", "中", "\u07ff", "\u0800", "\uffff", "(int)"]


def random_string(rng):
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randint(0, 8)))


def random_number(rng):
    # The reader keeps integer parts in 32 bits (wrapping); Python writes floats below 1e16
    # without an exponent, so larger ones are left to the reader's own tests.
    while True:
        x = random_number_any(rng)
        if abs(x) < 2**32 or "e" in repr(x):
            return x


def random_number_any(rng):
    kind = rng.randint(0, 4)
    if kind == 0:
        return rng.randint(0, 2**32 - 1)
    if kind == 1:
        return -rng.randint(0, 2**32 - 1)
    if kind == 2:
        return rng.uniform(-1e6, 1e6)
    if kind == 3:
        return rng.uniform(-10, 10) * 10.0 ** rng.randint(-30, 30)
    return rng.choice([0, 0.0, -0.0, 1, 0.5, 1e-7, 123456789.125, 4294967295])


def random_value(rng, depth):
    kind = rng.randint(0, 6 if depth < 6 else 4)
    if kind == 0:
        return None
    if kind == 1:
        return rng.choice([True, False])
    if kind == 2:
        return random_number(rng)
    if kind in (3, 4):
        return random_string(rng)
    if kind == 5:
        return [random_value(rng, depth + 1) for _ in range(rng.randint(0, 5))]
    return random_object(rng, depth + 1)


def random_object(rng, depth):
    return {random_string(rng): random_value(rng, depth) for _ in range(rng.randint(0, 5))}


def generate(folder, count, seed):
    rng = random.Random(seed)
    for i in range(count):
        doc = random_object(rng, 0)
        indent = rng.choice([None, None, 1, "\t"])
        text = json.dumps(doc, ensure_ascii=rng.choice([True, False]), indent=indent)
        if rng.random() < 0.2:
            text = text.replace("\n", "\r\n")
        with open(os.path.join(folder, "case_%04d.json" % i), "w", encoding="utf-8", newline="") as f:
            f.write(text)


def same(expected, ours, path):
    if isinstance(expected, bool) or expected is None or isinstance(expected, str):
        if type(expected) is not type(ours) or expected != ours:
            return "%s: expected %r, reader gave %r" % (path, expected, ours)
        return None
    if isinstance(expected, (int, float)):
        if isinstance(ours, bool) or not isinstance(ours, (int, float)):
            return "%s: expected number %r, reader gave %r" % (path, expected, ours)
        if not math.isclose(expected, ours, rel_tol=1e-12, abs_tol=1e-300):
            return "%s: expected %r, reader gave %r" % (path, expected, ours)
        if math.copysign(1, expected) != math.copysign(1, ours) and expected != 0:
            return "%s: sign differs: %r, %r" % (path, expected, ours)
        return None
    if isinstance(expected, list):
        if not isinstance(ours, list) or len(ours) != len(expected):
            return "%s: expected list %r, reader gave %r" % (path, expected, ours)
        for i, (e, o) in enumerate(zip(expected, ours)):
            problem = same(e, o, "%s[%d]" % (path, i))
            if problem:
                return problem
        return None
    if not isinstance(ours, dict) or sorted(ours) != sorted(expected):
        return "%s: expected members %r, reader gave %r" % (path, sorted(expected), ours)
    for key in expected:
        problem = same(expected[key], ours[key], "%s.%r" % (path, key))
        if problem:
            return problem
    return None


def compare(folder):
    failures = 0
    cases = sorted(n for n in os.listdir(folder) if n.endswith(".json"))
    for name in cases:
        with open(os.path.join(folder, name), encoding="utf-8", newline="") as f:
            expected = json.loads(f.read())
        out = os.path.join(folder, name[:-5] + ".out")
        if not os.path.exists(out):
            print("%s: the reader wrote nothing (parse failed)" % name)
            failures += 1
            continue
        with open(out, encoding="utf-8") as f:
            ours = json.loads(f.read())
        problem = same(expected, ours, name)
        if problem:
            print(problem)
            failures += 1
    print("%d cases, %d mismatches" % (len(cases), failures))
    return 1 if failures or not cases else 0


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        generate(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        sys.exit(0)
    sys.exit(compare(sys.argv[2]))
