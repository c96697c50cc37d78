#!/usr/bin/env python3
"""Reads a metrics file with the Prometheus client's text-format parser.

Prints one line per sample, "name{label=value,...} value" with the labels
sorted and the value as Python prints a float, then one line per family,
"# <name> <type> <help>". Exits with status 1 and the parser's error when
the file is not valid text format.
"""
import sys

from prometheus_client.parser import text_string_to_metric_families


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        text = f.read()
    try:
        families = list(text_string_to_metric_families(text))
    except Exception as e:  # the parser raises ValueError and others
        print(f"not valid text format: {e}", file=sys.stderr)
        return 1
    for family in families:
        print(f"# {family.name} {family.type} {family.documentation}")
        for sample in family.samples:
            labels = ",".join(f"{k}={v}" for k, v in sorted(sample.labels.items()))
            print(f"{sample.name}{{{labels}}} {float(sample.value)!r}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
