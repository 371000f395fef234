#!/usr/bin/env python3
"""check_includes.py - the include graph of the system's own code has no circle, and its
folders use only the folders below them.

A file pair (name.cpp, name.h) is one node; `#include "x/y.h"` in either is an edge to x/y.
Prints each circle and each upward edge, and ends with status 1 when there is any.
Usage: scripts/check_includes.py [SOURCE_DIR]
"""
import os
import re
import sys

# Which folders a folder may include from (besides itself).
MAY_USE = {
    "pc": set(),
    "link": {"pc"},
    "show": {"link", "pc"},
    "frontends": {"link", "pc"},
    "siblings": {"link", "pc"},
    "pointpick": {"pc"},
    "display": {"pc"},
    "host": {"display", "siblings", "show", "link", "pc"},
}


def graph(root):
    nodes = {}
    for folder in MAY_USE:
        for directory, _, files in os.walk(os.path.join(root, folder)):
            for name in files:
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(directory, name)
                node = os.path.relpath(path, root).rsplit(".", 1)[0]
                with open(path, encoding="utf-8", errors="replace") as f:
                    for include in re.findall(r'^#include "([^"]+)"', f.read(), re.M):
                        target = include.rsplit(".", 1)[0]
                        if target != node:
                            nodes.setdefault(node, set()).add(target)
                nodes.setdefault(node, set())
    return nodes


def circles(nodes):
    """Strongly connected components of more than one node (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on_stack.add(v)
        for w in sorted(nodes.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for v in sorted(nodes):
        if v not in index:
            visit(v)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    nodes = graph(root)
    bad = 0
    for component in circles(nodes):
        print("include circle: " + " -> ".join(component))
        bad += 1
    for node, targets in sorted(nodes.items()):
        folder = node.split("/")[0]
        for target in sorted(targets):
            other = target.split("/")[0]
            if other != folder and other not in MAY_USE[folder]:
                print(f"{node} includes {target}: {folder}/ may not use {other}/")
                bad += 1
    print(f"{len(nodes)} files, {sum(len(t) for t in nodes.values())} includes, {bad} faults")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
