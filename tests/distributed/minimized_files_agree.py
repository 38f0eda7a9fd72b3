"""Usage: minimized_files_agree.py PLAIN SHARED TOLERANCE|any

Status 0 when the two minimized data files have the same lines, field for
field: words and integers (atom ids, molecules, types, image counts) the
same, and real numbers within TOLERANCE of each other (a shared run's
positions part from the plain run's by rounding), or any real numbers.
Otherwise status 1 and the first line that differs."""
import sys


def agree(a, b, tolerance):
    fields_a, fields_b = a.split(), b.split()
    if len(fields_a) != len(fields_b):
        return False
    for x, y in zip(fields_a, fields_b):
        if x == y:
            continue
        try:
            if "." not in x or "." not in y or not abs(float(x) - float(y)) <= tolerance:
                return False
        except ValueError:
            return False
    return True


def main():
    plain, shared = sys.argv[1], sys.argv[2]
    tolerance = float("inf") if sys.argv[3] == "any" else float(sys.argv[3])
    with open(plain) as f:
        plain_lines = f.read().splitlines()
    with open(shared) as f:
        shared_lines = f.read().splitlines()
    if len(plain_lines) != len(shared_lines):
        print(f"{len(shared_lines)} lines, the plain run's {len(plain_lines)}")
        return 1
    for number, (a, b) in enumerate(zip(plain_lines, shared_lines), start=1):
        if not agree(a, b, tolerance):
            print(f"line {number}: {b!r}, the plain run's {a!r}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
