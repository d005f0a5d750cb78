#!/usr/bin/env python3
"""Writes a crate for timing `zintel-expand --check`: LINES lines of Rust in
modules of about 1,000 lines (`mod m0;` … from src/lib.rs, every tenth a
directory with a `mod.rs` and a child), each module a mix of what a crate
holds: functions with bodies, impls, tests, and a documented error enum of
six variants and a documented struct deriving Display every 50 lines or so.

    bench/check/gen_crate.py DIR [LINES]     # LINES: 100000 by default
    zintel-expand --check --style DIR
"""
import os
import sys


def module(index, lines):
    out = []
    n = 0
    while True:
        block = [
            f"/// failure {n} in module {index}",
            "#[derive(Debug, Display)]",
            f"pub enum Error{n} {{",
            "    /// cannot read {path}: {source}",
            "    Read { path: String, source: std::io::Error },",
            "    /// line {0} is too long ({1} bytes)",
            "    TooLong(usize, usize),",
            "    /// unexpected {found:?} at {line}:{column}",
            "    Unexpected { found: char, line: u32, column: u32 },",
            "    /// the input is empty",
            "    Empty,",
            '    #[zintel("{0} is not a number")]',
            "    NotANumber(String),",
            "    /// value {value:#x} out of range {lo}..{hi}",
            "    Range { value: u64, lo: u64, hi: u64 },",
            "}",
            "",
            f"/// retry {{attempt}} of {{max}} after {{delay_ms}} ms",
            "#[derive(Display)]",
            f"pub struct Retry{n}<T: Clone> {{",
            "    attempt: u32,",
            "    max: u32,",
            "    delay_ms: u64,",
            "    payload: T,",
            "}",
            "",
            f"impl<T: Clone> Retry{n}<T> {{",
            "    pub fn next(&self) -> Option<Self> {",
            "        if self.attempt >= self.max {",
            "            return None;",
            "        }",
            "        let delay_ms = self.delay_ms.saturating_mul(2).min(60_000);",
            "        Some(Self { attempt: self.attempt + 1, delay_ms, ..self.clone() })",
            "    }",
            "}",
            "",
            f"pub fn parse{n}(text: &str) -> Result<Vec<u64>, Error{n}> {{",
            "    let mut out = Vec::new();",
            "    for (line, part) in text.lines().enumerate() {",
            "        if part.len() > 4096 {",
            "            return Err(Error{n}::TooLong(line, part.len()));".replace("{n}", str(n)),
            "        }",
            "        match part.trim().parse::<u64>() {",
            "            Ok(value) => out.push(value),",
            f"            Err(_) => return Err(Error{n}::NotANumber(part.to_string())),",
            "        }",
            "    }",
            "    Ok(out)",
            "}",
            "",
        ]
        if len(out) + len(block) > lines:
            break
        out += block
        n += 1
    # Whole items only; comment lines make up the rest.
    out += ["// filler"] * (lines - len(out))
    return "\n".join(out) + "\n"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 100_000
    per_module = 1000
    modules = max(1, total // per_module)
    os.makedirs(os.path.join(root, "src"), exist_ok=True)
    with open(os.path.join(root, "Cargo.toml"), "w") as f:
        f.write('[package]\nname = "check-bench"\nversion = "0.1.0"\nedition = "2021"\n')
    lib = ["#![allow(dead_code)]", "use zintel::Display;", ""]
    lib += [f"pub mod m{i};" for i in range(modules)]
    written = len(lib)
    for i in range(modules):
        if i % 10 == 0:
            d = os.path.join(root, "src", f"m{i}")
            os.makedirs(d, exist_ok=True)
            path = os.path.join(d, "mod.rs")
            head = "use zintel::Display;\npub mod child;\n"
            child = "use zintel::Display;\n" + module(i * 1000 + 1, per_module // 2 - 1)
            with open(os.path.join(d, "child.rs"), "w") as f:
                f.write(child)
            body = head + module(i, per_module - per_module // 2 - 2)
            written += child.count("\n")
        else:
            path = os.path.join(root, "src", f"m{i}.rs")
            body = "use zintel::Display;\n" + module(i, per_module - 1)
        with open(path, "w") as f:
            f.write(body)
        written += body.count("\n")
    with open(os.path.join(root, "src", "lib.rs"), "w") as f:
        f.write("\n".join(lib) + "\n")
    print(f"{root}: {written} lines in {modules + modules // 10 + 1} files")


main()
