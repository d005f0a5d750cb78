#!/usr/bin/env python3
"""What zintel adds to the build of a crate that uses it.

    bench/compile/bench.py crates [--shape enums|generics|all] [--runs N] [--cores N]
    bench/compile/bench.py alone  [--runs N] [--cores N]
    bench/compile/bench.py engine [--opt [2 1 s 0]] [--unity N ...] [--as-built [--units N]] [--runs N]

`crates` generates one test crate per build (zintel, the same impls written
by hand, a derive that expands to nothing, and thiserror when Debian's
librust-thiserror-dev is installed) and times, alternating the builds in
every round, a cold build (`rm -rf target && cargo build`, wall and CPU) and
a rebuild of the final crate alone (`touch src/lib.rs && cargo build`). It
prints medians and each build's ratio to the hand-written one.

`alone` times the cold build of the zintel crate by itself (build script,
engine, src/lib.rs) against thiserror with its dependencies, and splits
zintel's wall time per unit from cargo's timing report.

`engine` compiles the engine's sources one by one at each optimisation level
and as jumbo units, and prints the CPU seconds of each compile; `--as-built`
adds the units build.rs compiles when `--units N` compiles can run at once
(default 2), read from its unit list, for this checkout and every `--base`,
alternated, with the ratio of the totals (`--opt` with no level compiles
only those).

The machine is usually shared: read ratios from one run, not absolute
figures across runs. `--cores N` pins every process to the first N CPUs
(taskset) and gives cargo N jobs.
"""

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
DEBIAN_REGISTRY = Path("/usr/share/cargo/registry")

# --------------------------------------------------------------------------
# The test crates

# One enum of the `enums` shape: (variant declaration, message, match pattern,
# write! arguments).
ENUM_VARIANTS = [
    ("Unit", "the operation was cancelled", "Unit", ""),
    ("One(u32)", "cannot open file number {0}", "One(a)", ", a"),
    ("Two(u32, u64)", "offset {0} is past the end at {1}", "Two(a, b)", ", a, b"),
    (
        "Named { line: u32, column: u32 }",
        "syntax error at {line}:{column}",
        "Named { line, column }",
        ", line, column",
    ),
    ("Quoted { s: String }", "unexpected token {s:?}", "Quoted { s }", ", s"),
    ("Last", "no more input", "Last", ""),
]


def positional(message):
    """The message with its named and numbered placeholders made positional."""
    return re.sub(r"\{[a-z0-9_]+(:[^}]*)?\}", lambda m: "{" + (m.group(1) or "") + "}", message)


def enums_crate(build, count):
    out = [header(build)]
    for i in range(count):
        name = "Error{}".format(i)
        out.append("/// Errors of stage {}\n".format(i))
        out.append("#[derive(Debug{})]\n".format(derive(build)))
        out.append("pub enum {} {{\n".format(name))
        for decl, message, _, _ in ENUM_VARIANTS:
            out.append("    /// {}\n".format(message))
            if build == "thiserror":
                out.append('    #[error("{}")]\n'.format(message))
            out.append("    {},\n".format(decl))
        out.append("}\n")
        if build in ("hand", "noop"):
            out.append(
                "impl ::core::fmt::Display for {} {{\n"
                "    fn fmt(&self, f: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {{\n"
                "        match self {{\n".format(name)
            )
            for _, message, pattern, args in ENUM_VARIANTS:
                out.append(
                    '            Self::{} => write!(f, "{}"{}),\n'.format(
                        pattern, positional(message), args
                    )
                )
            out.append("        }\n    }\n}\n")
        out.append("\n")
    return "".join(out)


def struct_attributes(build, message):
    """The doc comment holding `message`, the derive and, for thiserror, the
    same message in `#[error]`."""
    lines = "/// {}\n#[derive(Debug{})]\n".format(message, derive(build))
    if build == "thiserror":
        lines += '#[error("{}")]\n'.format(message)
    return lines


def generics_crate(build, count):
    out = [header(build)]
    for i in range(count):
        pair = "Pair{}".format(i)
        message = "{left} and {right:?} ({count} times)"
        out.append(struct_attributes(build, message))
        out.append(
            "pub struct {}<A, B>\nwhere\n    A: ::core::fmt::Display,\n"
            "    B: ::core::fmt::Debug + Clone,\n"
            "{{\n    pub left: A,\n    pub right: B,\n    pub count: usize,\n}}\n".format(pair)
        )
        if build in ("hand", "noop"):
            out.append(
                "impl<A, B> ::core::fmt::Display for {}<A, B>\nwhere\n"
                "    A: ::core::fmt::Display,\n    B: ::core::fmt::Debug + Clone,\n{{\n"
                "    fn fmt(&self, f: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {{\n"
                '        write!(f, "{}", self.left, self.right, self.count)\n'
                "    }}\n}}\n".format(pair, positional(message))
            )
        wrap = "Wrap{}".format(i)
        message = "{1} items of {0:?}"
        out.append(struct_attributes(build, message))
        out.append(
            "pub struct {}<'a, T, const N: usize>(pub &'a [T; N], pub usize)\n"
            "where\n    T: ::core::fmt::Debug + 'a;\n".format(wrap)
        )
        if build in ("hand", "noop"):
            out.append(
                "impl<'a, T, const N: usize> ::core::fmt::Display for {}<'a, T, N>\n"
                "where\n    T: ::core::fmt::Debug + 'a,\n{{\n"
                "    fn fmt(&self, f: &mut ::core::fmt::Formatter) -> ::core::fmt::Result {{\n"
                '        write!(f, "{{}} items of {{:?}}", self.1, self.0)\n'
                "    }}\n}}\n".format(wrap)
            )
        out.append("\n")
    return "".join(out)


SHAPES = {"enums": enums_crate, "generics": generics_crate}


def header(build):
    lines = ["// Generated by bench/compile/bench.py.\n#![allow(dead_code)]\n"]
    if build.startswith("zintel"):
        lines.append("use zintel::Display;\n")
    elif build == "noop":
        lines.append("use noop_derive::Nothing;\n")
    lines.append("\n")
    return "".join(lines)


def derive(build):
    return {"noop": ", Nothing", "thiserror": ", thiserror::Error"}.get(
        build, ", Display" if build.startswith("zintel") else ""
    )


NOOP_LIB = """\
// A derive that expands to nothing: what any derive costs at the least.
extern crate proc_macro;
use proc_macro::TokenStream;

#[proc_macro_derive(Nothing)]
pub fn derive(_: TokenStream) -> TokenStream {
    TokenStream::new()
}
"""


def thiserror_dir():
    """The crate directory librust-thiserror-dev installs, if any."""
    if not DEBIAN_REGISTRY.is_dir():
        return None
    found = sorted(DEBIAN_REGISTRY.glob("thiserror-1.*"))
    return found[-1] if found else None


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text() != text:
        path.write_text(text)


def manifest(name, dependencies, derive_crate=None):
    """A test crate's manifest. `derive_crate`, a path dependency, is built
    without incremental compilation, as cargo builds a crate from a registry:
    users get the derive from crates.io, and its peers here (thiserror, syn,
    quote, proc-macro2) come from a directory source, so they are built that
    way too."""
    text = (
        '[package]\nname = "{}"\nversion = "0.0.0"\nedition = "2021"\npublish = false\n\n'
        "[workspace]\n\n[dependencies]\n{}\n"
        "[profile.dev]\ndebug = 0\n".format(name, dependencies)
    )
    if derive_crate:
        text += "\n[profile.dev.package.{}]\nincremental = false\n".format(derive_crate)
    return text


def generate(work, shape, build, count, zintel):
    """Writes the crate of one shape and build; returns its directory.
    `zintel` maps each zintel build to its checkout."""
    crate = work / "{}-{}".format(shape, build)
    derive_crate = None
    if build in zintel:
        derive_crate = "zintel"
        deps = 'zintel = {{ path = "{}" }}\n'.format(zintel[build])
    elif build == "noop":
        noop = work / "noop-derive"
        write(
            noop / "Cargo.toml",
            '[package]\nname = "noop-derive"\nversion = "0.0.0"\nedition = "2021"\n'
            "publish = false\n\n[workspace]\n\n[lib]\nproc-macro = true\n",
        )
        write(noop / "src/lib.rs", NOOP_LIB)
        deps = 'noop-derive = {{ path = "{}" }}\n'.format(noop)
        derive_crate = "noop-derive"
    elif build == "thiserror":
        deps = 'thiserror = "1"\n'
        # Cargo resolves against the packaged crates only, offline.
        write(
            crate / ".cargo/config.toml",
            '[source.crates-io]\nreplace-with = "debian"\n\n'
            '[source.debian]\ndirectory = "{}"\n\n[net]\noffline = true\n'.format(DEBIAN_REGISTRY),
        )
    else:
        deps = ""
    write(crate / "Cargo.toml", manifest("bench-{}-{}".format(shape, build).lower(), deps, derive_crate))
    write(crate / "src/lib.rs", SHAPES[shape](build, count))
    # Resolve once, so that no timed build pays for it.
    run(["cargo", "generate-lockfile", "--offline"], crate, quiet=True)
    return crate


# --------------------------------------------------------------------------
# Timing


class Runner:
    def __init__(self, cores):
        self.cores = cores

    def command(self, args):
        if self.cores:
            return ["taskset", "-c", "0-{}".format(self.cores - 1)] + args
        return args

    def cargo_build(self, crate, extra=()):
        args = ["cargo", "build", "--quiet"] + list(extra)
        if self.cores:
            args += ["-j", str(self.cores)]
        return timed(self.command(args), crate)


def timed(args, cwd, env=None):
    """Runs `args` to completion; returns (wall s, CPU s of it and its children)."""
    start = time.monotonic()
    process = subprocess.Popen(args, cwd=cwd, env=env)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("bench: `{}` failed in {}".format(" ".join(map(str, args)), cwd))
    return wall, usage.ru_utime + usage.ru_stime


def run(args, cwd, quiet=False):
    result = subprocess.run(args, cwd=cwd, capture_output=quiet, text=True)
    if result.returncode != 0:
        sys.exit(
            "bench: `{}` failed in {}\n{}".format(
                " ".join(map(str, args)), cwd, (result.stderr or "") if quiet else ""
            )
        )
    return result


def cold(runner, crate, extra=()):
    shutil.rmtree(crate / "target", ignore_errors=True)
    return runner.cargo_build(crate, extra)


def rebuild(runner, crate):
    (crate / "src/lib.rs").touch()
    return runner.cargo_build(crate)


def median(values):
    return statistics.median(values) if values else float("nan")


def print_table(title, builds, columns, results, base="hand"):
    """`results[build][column]` is a list of samples."""
    print("\n" + title)
    widths = [max(11, len(c) + 2) for c in columns]
    print("{:<22}".format("build") + "".join("{:>{}}".format(c, w) for c, w in zip(columns, widths)))
    for build in builds:
        cells = []
        for column, width in zip(columns, widths):
            value = median(results[build][column])
            cells.append("{:>{}}".format("{:.2f}s".format(value), width))
        print("{:<22}".format(build) + "".join(cells))
    for build in builds:
        if build == base:
            continue
        cells = []
        for column, width in zip(columns, widths):
            ratio = median(results[build][column]) / median(results[base][column])
            cells.append("{:>{}}".format("{:.2f}x".format(ratio), width))
        print("{:<22}".format(build + "/" + base) + "".join(cells))


# --------------------------------------------------------------------------
# Commands


def checkouts(args):
    """The zintel builds: this checkout (or --zintel), and each --base DIR as
    zintel-DIR."""
    found = {"zintel": Path(args.zintel).resolve()}
    for base in args.base:
        path = Path(base).resolve()
        found["zintel-" + path.name] = path
    return found


def cmd_crates(args):
    zintel = checkouts(args)
    builds = ["hand"] + list(zintel) + ["noop"]
    if thiserror_dir():
        builds.append("thiserror")
    else:
        print("bench: librust-thiserror-dev is not installed; thiserror left out", file=sys.stderr)
    if args.builds:
        builds = [b for b in builds if b in args.builds.split(",")]
    shapes = list(SHAPES) if args.shape == "all" else [args.shape]
    runner = Runner(args.cores)
    work = Path(args.work).resolve()
    print(
        "{}; {} items per crate; {} rounds; {}".format(
            ", ".join("{} at {}".format(b, p) for b, p in zintel.items()),
            args.items,
            args.runs,
            "{} cores (taskset, cargo -j)".format(args.cores) if args.cores else "all cores",
        )
    )
    for shape in shapes:
        crates = {b: generate(work, shape, b, args.items, zintel) for b in builds}
        columns = ["cold wall", "cold CPU", "final wall", "final CPU"]
        results = {b: {c: [] for c in columns} for b in builds}
        if args.final_only:
            columns = columns[2:]
            for build in builds:
                cold(runner, crates[build])
        for round_ in range(args.runs):
            # Rotate the order so that no build always follows the same one.
            order = builds[round_ % len(builds):] + builds[: round_ % len(builds)]
            for build in order:
                if not args.final_only:
                    wall, cpu = cold(runner, crates[build])
                    results[build]["cold wall"].append(wall)
                    results[build]["cold CPU"].append(cpu)
                for _ in range(args.rebuilds):
                    wall, cpu = rebuild(runner, crates[build])
                    results[build]["final wall"].append(wall)
                    results[build]["final CPU"].append(cpu)
            print("  {} round {}/{} done".format(shape, round_ + 1, args.runs), file=sys.stderr)
        print_table("{} (medians; ratios to hand-written)".format(shape), builds, columns, results)
        if "thiserror" in builds:
            ours = [b for b in builds if b in zintel]
            print_table("", ["thiserror"] + ours, columns, results, base="thiserror")


def timing_units(crate):
    """(name, target, seconds) per unit from cargo's last --timings report."""
    reports = sorted((crate / "target/cargo-timings").glob("cargo-timing-*.html"))
    if not reports:
        return []
    text = reports[-1].read_text()
    match = re.search(r"const UNIT_DATA = (\[.*?\]);\n", text, re.S)
    if not match:
        return []
    return [(u["name"], u["target"].strip(), u["duration"]) for u in json.loads(match.group(1))]


def cmd_alone(args):
    runner = Runner(args.cores)
    work = Path(args.work).resolve()
    zintel = checkouts(args)
    work = work / "alone"
    crates = {b: (generate(work, "enums", b, 1, zintel), "zintel") for b in zintel}
    if thiserror_dir():
        crates["thiserror"] = (generate(work, "enums", "thiserror", 1, zintel), "thiserror")
    results = {b: {"cold wall": [], "cold CPU": []} for b in crates}
    units = {}
    for round_ in range(args.runs):
        for build, (crate, package) in crates.items():
            wall, cpu = cold(runner, crate, ["-p", package, "--lib", "--timings"])
            results[build]["cold wall"].append(wall)
            results[build]["cold CPU"].append(cpu)
            for name, target, seconds in timing_units(crate):
                units.setdefault((build, name, target), []).append(seconds)
    print(
        "the crate alone, cold ({}; medians of {})".format(
            "{} cores".format(args.cores) if args.cores else "all cores", args.runs
        )
    )
    for build in crates:
        print(
            "  {:<10} wall {:.2f}s  CPU {:.2f}s".format(
                build, median(results[build]["cold wall"]), median(results[build]["cold CPU"])
            )
        )
    print("wall per unit (cargo --timings):")
    for (build, name, target), seconds in sorted(units.items()):
        print("  {:<10} {:<16} {:<14} {:.2f}s".format(build, name, target or "lib", median(seconds)))


def engine_sources():
    root = REPO / "engine"
    return sorted(p.relative_to(root).as_posix() for p in root.rglob("*.cpp"))


def layout_tables(text):
    """The groupings in the LAYOUTS of a toolchain/layout.rs, as lists (one
    per number of units, from two) of lists of source names."""
    body = re.search(r"pub const LAYOUTS: [^=]*= (&\[.*?\]);\n", text, re.S)
    if not body:
        return None
    # The nested slices as nested lists: tables, units, names.
    stack = [[]]
    for token in re.findall(r'&\[|\]|"[^"]*"', body.group(1)):
        if token == "&[":
            stack.append([])
        elif token == "]":
            done = stack.pop()
            stack[-1].append(done)
        else:
            stack[-1].append(token.strip('"'))
    if len(stack) != 1 or len(stack[0]) != 1:
        return None
    tables = stack[0][0]
    if not all(isinstance(u, list) for t in tables for u in t):
        return None
    return tables


def as_built(root, units=2):
    """The jumbo units the build.rs of checkout `root` compiles when `units`
    compiles can run at once, as (name, sources, -O flag), read from its
    toolchain/layout.rs (or, in older checkouts, its PARSER_SOURCES and unit
    list) and the flags of its toolchain/plan.rs."""
    engine = root / "engine"
    sources = sorted(p.relative_to(engine).as_posix() for p in engine.rglob("*.cpp"))
    layout = root / "toolchain" / "layout.rs"
    if layout.exists():
        tables = layout_tables(layout.read_text())
        if tables is None:
            sys.exit("bench: cannot read the engine's units from {}".format(layout))
        flag = light_flag(root)
        if units < 2:
            return [("engine0", sources, flag)]
        table = tables[min(units, len(tables) + 1) - 2]
        groups = [[s for s in sources if s in names] for names in table]
        # As build.rs does: a source the table does not name goes last.
        groups[-1] += [s for s in sources if not any(s in names for names in table)]
        return [("engine{}".format(i), g, flag) for i, g in enumerate(groups) if g]
    text = (root / "build.rs").read_text()
    listed = re.search(r"const PARSER_SOURCES: &\[&str\] = &\[(.*?)\];", text, re.S)
    efforts = re.findall(r'\((parser|rest), "(\w+)", Effort::(Full|Light)\)', text)
    if not efforts:
        # Later checkouts make every jumbo unit through one function, at the
        # engine's light effort.
        units = re.findall(r'jumbo_unit\(&dir, &(parser|rest), "(\w+)"\)', text)
        efforts = [(side, name, "Light") for side, name in units]
    if not listed or not efforts:
        sys.exit("bench: cannot read the engine's units from {}/build.rs".format(root))
    flags = {}
    plan = (root / "toolchain" / "plan.rs").read_text()
    for effort in ("Full", "Light"):
        flag = re.search(r"\(Syntax::Gnu, false, Effort::{}\) => &\[\"(-O\w+)\"\]".format(effort), plan)
        if not flag:
            sys.exit("bench: cannot read the {} flag from {}/toolchain/plan.rs".format(effort, root))
        flags[effort] = flag.group(1)
    parser = re.findall(r'"([^"]+)"', listed.group(1))
    share = {
        "parser": [s for s in sources if s in parser],
        "rest": [s for s in sources if s not in parser],
    }
    return [
        (name, share[side], flags[effort])
        for side, name, effort in efforts
        if share[side]
    ]


def light_flag(root):
    """The -O flag of the engine's light effort in checkout `root`."""
    plan = (root / "toolchain" / "plan.rs").read_text()
    flag = re.search(r"\(Syntax::Gnu, false, Effort::Light\) => &\[\"(-O\w+)\"\]", plan)
    if not flag:
        sys.exit("bench: cannot read the Light flag from {}/toolchain/plan.rs".format(root))
    return flag.group(1)


def balanced(sources, n):
    """`sources` in `n` groups of about equal size (largest first)."""
    sizes = {s: (REPO / "engine" / s).stat().st_size for s in sources}
    groups = [[] for _ in range(n)]
    totals = [0] * n
    for source in sorted(sources, key=lambda s: -sizes[s]):
        i = totals.index(min(totals))
        groups[i].append(source)
        totals[i] += sizes[source]
    return [sorted(g) for g in groups if g]


def cmd_engine(args):
    cxx = os.environ.get("CXX", "g++").split()
    work = Path(args.work).resolve() / "engine"
    work.mkdir(parents=True, exist_ok=True)
    sources = engine_sources()
    units = {s: REPO / "engine" / s for s in sources}
    for n in args.unity:
        for i, group in enumerate(balanced(sources, n)):
            path = work / "jumbo{}_{}.cpp".format(n, i)
            write(path, "".join('#include "{}"\n'.format(REPO / "engine" / s) for s in group))
            units["jumbo{}/{}".format(n, i)] = path
    # The units each checkout's build.rs compiles: this one's, and those of
    # every --base, alternated in every round.
    checkouts = [REPO] + [Path(b).resolve() for b in args.base] if args.as_built else []
    built = []
    for root in checkouts:
        for name, group, opt in as_built(root, args.units):
            path = work / "built_{}_{}.cpp".format(len(built), name)
            write(path, "".join('#include "{}"\n'.format(root / "engine" / s) for s in group))
            built.append((root, "{} {}".format(name, opt), path, opt))
    runner = Runner(args.cores)
    results = {}
    args.opt = ["-O" + level.lstrip("-O") for level in args.opt]

    def compile_cpu(path, opt, root=REPO):
        flags = ["-std=c++17", opt, "-fPIC", "-fvisibility=hidden", "-I", str(root / "engine")]
        out = work / "out.o"
        return timed(runner.command(cxx + flags + ["-c", str(path), "-o", str(out)]), work)[1]

    for round_ in range(args.runs):
        for opt in args.opt:
            for name, path in units.items():
                results.setdefault((opt, name), []).append(compile_cpu(path, opt))
        for root, name, path, opt in built:
            results.setdefault(("built", root, name), []).append(compile_cpu(path, opt, root))
    if args.opt:
        print("CPU seconds per compile unit ({}; medians of {})".format(" ".join(cxx), args.runs))
        print("{:<28}".format("unit") + "".join("{:>8}".format(o) for o in args.opt))
        for name in units:
            print(
                "{:<28}".format(name)
                + "".join("{:>8.2f}".format(median(results[(o, name)])) for o in args.opt)
            )
        groups = [("all units", sources)] + [
            ("jumbo x{}".format(n), [k for k in units if k.startswith("jumbo{}/".format(n))])
            for n in args.unity
        ]
        for label, names in groups:
            print(
                "{:<28}".format("total, " + label)
                + "".join(
                    "{:>8.2f}".format(sum(median(results[(o, n)]) for n in names)) for o in args.opt
                )
            )
    totals = {}
    for root in checkouts:
        print("as {}/build.rs compiles it (CPU seconds, medians of {}):".format(root, args.runs))
        for r, name, _, _ in built:
            if r == root:
                seconds = median(results[("built", root, name)])
                totals[root] = totals.get(root, 0.0) + seconds
                print("  {:<26}{:>8.2f}".format(name, seconds))
        print("  {:<26}{:>8.2f}".format("total", totals[root]))
    for root in checkouts[1:]:
        print("{} / {}: {:.2f}x".format(REPO.name, root.name, totals[REPO] / totals[root]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--zintel", default=str(REPO), help="zintel checkout to measure (default: this one)")
    parser.add_argument(
        "--base", action="append", default=[], help="another zintel checkout, measured alongside as zintel-DIR"
    )
    parser.add_argument("--work", default=str(REPO / "target/bench-compile"), help="where the test crates go")
    parser.add_argument("--cores", type=int, default=0, help="pin to the first N CPUs (taskset), cargo -j N")
    parser.add_argument("--runs", type=int, default=5, help="rounds (medians are taken over them)")
    sub = parser.add_subparsers(dest="command", required=True)
    crates = sub.add_parser("crates", help="cold and final-crate builds of the test crates")
    crates.add_argument("--shape", choices=list(SHAPES) + ["all"], default="all")
    crates.add_argument("--items", type=int, default=1000, help="items per crate")
    crates.add_argument("--rebuilds", type=int, default=2, help="final-crate rebuilds per cold build")
    crates.add_argument("--final-only", action="store_true", help="time only the final-crate rebuilds")
    crates.add_argument("--builds", help="comma-separated subset of hand,zintel,noop,thiserror")
    sub.add_parser("alone", help="the zintel crate alone, cold, against thiserror and its dependencies")
    engine = sub.add_parser("engine", help="CPU per engine compile unit, per -O level and jumbo unit")
    engine.add_argument(
        "--opt", nargs="*", default=["2"], help="optimisation levels to compare (2 1 s 0; none: only --as-built)"
    )
    engine.add_argument("--unity", nargs="*", type=int, default=[1], help="jumbo builds of N units")
    engine.add_argument(
        "--as-built",
        action="store_true",
        help="also the units build.rs compiles, of this checkout and of every --base",
    )
    engine.add_argument(
        "--units", type=int, default=2, help="with --as-built: the units built when N compiles can run (default 2)"
    )
    args = parser.parse_args()
    # Subcommand options may come before or after the common ones.
    {"crates": cmd_crates, "alone": cmd_alone, "engine": cmd_engine}[args.command](args)


if __name__ == "__main__":
    main()
