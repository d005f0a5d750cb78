//! The build script's grouping of the engine's sources into jumbo units:
//! how many for the compiles that can run, every source in exactly one
//! unit, units about even, and the jobserver's free tokens counted without
//! losing one.

#[allow(dead_code)]
#[path = "../toolchain/jobserver.rs"]
mod jobserver;
#[allow(dead_code)]
#[path = "../toolchain/layout.rs"]
mod layout;

use layout::{assign, cost, unit_count, COSTS, MAX_UNITS};
use std::path::Path;

/// The engine's sources as build.rs lists them: relative to `engine/`,
/// with `/`.
fn engine_sources() -> Vec<String> {
    let root = Path::new(env!("CARGO_MANIFEST_DIR")).join("engine");
    let mut found = Vec::new();
    let mut dirs = vec![root.clone()];
    while let Some(dir) = dirs.pop() {
        for entry in std::fs::read_dir(&dir).unwrap() {
            let path = entry.unwrap().path();
            if path.is_dir() {
                dirs.push(path);
            } else if path.extension().map_or(false, |e| e == "cpp") {
                let rel = path.strip_prefix(&root).unwrap();
                found.push(rel.to_string_lossy().replace('\\', "/"));
            }
        }
    }
    found.sort();
    found
}

fn total(costs: &[u32], unit: &[usize]) -> u64 {
    unit.iter().map(|&i| costs[i] as u64).sum()
}

/// What every layout must be: `units` non-empty units (or as many as there
/// are sources), each source in exactly one, each unit's sources in listed
/// order, the costliest unit first, and no unit longer than the shortest by
/// more than one source's cost (so one more unit never lengthens the
/// longest by moving a source badly).
fn check_layout(costs: &[u32], units: usize) -> Vec<Vec<usize>> {
    let layout = assign(costs, units);
    let what = format!("costs {:?} in {} units: {:?}", costs, units, layout);
    assert_eq!(layout.len(), units.min(costs.len()), "{}", what);
    let mut seen = vec![0; costs.len()];
    for unit in &layout {
        assert!(!unit.is_empty(), "an empty unit: {}", what);
        assert!(unit.windows(2).all(|w| w[0] < w[1]), "{}", what);
        for &i in unit {
            seen[i] += 1;
        }
    }
    assert!(seen.iter().all(|&n| n == 1), "a source in no unit or two: {}", what);
    let totals: Vec<u64> = layout.iter().map(|u| total(costs, u)).collect();
    assert!(totals.windows(2).all(|w| w[0] >= w[1]), "not costliest first: {}", what);
    let largest = costs.iter().copied().max().unwrap_or(0) as u64;
    if let (Some(first), Some(last)) = (totals.first(), totals.last()) {
        assert!(first - last <= largest, "uneven: {:?} for {}", totals, what);
    }
    layout
}

/// The least possible longest unit, by trying every assignment.
fn best_longest(costs: &[u32], units: usize) -> u64 {
    fn go(costs: &[u32], at: usize, loads: &mut Vec<u64>, best: &mut u64) {
        if at == costs.len() {
            *best = (*best).min(loads.iter().copied().max().unwrap());
            return;
        }
        for u in 0..loads.len() {
            loads[u] += costs[at] as u64;
            if loads[u] < *best {
                go(costs, at + 1, loads, best);
            }
            loads[u] -= costs[at] as u64;
        }
    }
    let mut best = u64::MAX;
    go(costs, 0, &mut vec![0; units], &mut best);
    best
}

#[test]
fn unit_count_follows_the_compiles_that_can_run() {
    let many = engine_sources().len();
    // (compiles that can run, sources, units)
    let cases = [
        (0, many, 1),
        (1, many, 1),
        (2, many, 2),
        (3, many, 3),
        (MAX_UNITS, many, MAX_UNITS),
        (MAX_UNITS + 1, many, MAX_UNITS),
        (64, many, MAX_UNITS),
        (8, 2, 2),
        (3, 1, 1),
        (3, 0, 1),
    ];
    for &(slots, sources, units) in &cases {
        assert_eq!(unit_count(slots, sources), units, "{} compiles, {} sources", slots, sources);
    }
}

#[test]
fn the_cost_table_names_exactly_the_engine_sources() {
    let sources = engine_sources();
    assert!(sources.len() > 1);
    for source in &sources {
        assert!(
            COSTS.iter().any(|&(name, _)| name == source),
            "engine/{} has no cost in toolchain/layout.rs",
            source
        );
    }
    for &(name, _) in COSTS {
        assert!(sources.iter().any(|s| s == name), "toolchain/layout.rs costs a missing {}", name);
    }
    // A known source costs what the table says, whatever its size; an
    // unknown one grows with its size.
    let (name, ms) = COSTS[0];
    assert_eq!(cost(name, 0), ms);
    assert_eq!(cost(name, 1 << 30), ms);
    assert!(cost("new.cpp", 40_000) > cost("new.cpp", 4_000));
    assert!(cost("new.cpp", 4_000) > 0);
}

#[test]
fn the_engine_layouts_put_every_source_in_one_unit_and_stay_even() {
    let sources = engine_sources();
    let costs: Vec<u32> = sources.iter().map(|s| cost(s, 0)).collect();
    for units in 1..=MAX_UNITS + 1 {
        let layout = check_layout(&costs, units);
        let longest = total(&costs, &layout[0]);
        let sum: u64 = costs.iter().map(|&c| c as u64).sum();
        let largest = *costs.iter().max().unwrap() as u64;
        // Never much past the better of an even share and the largest
        // source, the two floors of the longest unit.
        let floor = largest.max((sum + units as u64 - 1) / units as u64);
        assert!(
            longest * 3 <= floor * 4,
            "{} units: the longest costs {} against a floor of {}: {:?}",
            units,
            longest,
            floor,
            layout
        );
    }
    // One unit is the whole engine in its sources' order.
    assert_eq!(assign(&costs, 1), vec![(0..costs.len()).collect::<Vec<_>>()]);
}

#[test]
fn layouts_of_small_sets_are_near_the_best() {
    let sets: &[&[u32]] = &[
        &[],
        &[7],
        &[5, 5, 5, 5],
        &[1, 1, 1, 1, 1, 1, 1, 10],
        &[10, 1, 1, 1, 1, 1, 1, 1],
        &[3, 3, 2, 2, 2],
        &[9, 8, 7, 6, 5, 4, 3],
        &[950, 470, 420, 380, 230, 180, 140],
        &[0, 0, 0, 5],
    ];
    for costs in sets {
        for units in 1..=4 {
            let layout = check_layout(costs, units);
            if costs.is_empty() {
                assert!(layout.is_empty());
                continue;
            }
            let longest = total(costs, &layout[0]);
            let best = best_longest(costs, units.min(costs.len()));
            // Largest first to the least loaded unit is within 4/3 of the
            // best split.
            assert!(
                longest * 3 <= best * 4,
                "{:?} in {} units: longest {} against the best {}: {:?}",
                costs,
                units,
                longest,
                best,
                layout
            );
        }
    }
}

#[cfg(unix)]
#[test]
fn free_tokens_are_counted_and_every_one_goes_back() {
    use jobserver::{Auth, Client};
    use std::os::raw::c_int;
    extern "C" {
        fn pipe(fds: *mut c_int) -> c_int;
        fn read(fd: c_int, buf: *mut u8, count: usize) -> isize;
        fn write(fd: c_int, buf: *const u8, count: usize) -> isize;
        fn close(fd: c_int) -> c_int;
    }
    // (cargo's job count, tokens in the pipe, compiles that can run)
    let cases = [
        (1, 0, 1),
        (1, 5, 1),
        (8, 0, 1),
        (8, 1, 2),
        (2, 3, 2),
        (3, 3, 3),
        (64, 2, 3),
        (64, 20, MAX_UNITS),
    ];
    for &(num_jobs, tokens, expected) in &cases {
        let mut fds = [0 as c_int; 2];
        assert_eq!(unsafe { pipe(fds.as_mut_ptr()) }, 0);
        let bytes = vec![b'+'; tokens];
        assert_eq!(unsafe { write(fds[1], bytes.as_ptr(), tokens) }, tokens as isize);
        let client = Client::open(&Auth::Fds(fds[0], fds[1])).unwrap();
        let got = layout::slots(num_jobs, Some(&client));
        drop(client);
        // Every token is back in the pipe, and no more.
        let mut buf = [0u8; 64];
        unsafe { close(fds[1]) };
        let mut back = 0;
        loop {
            let n = unsafe { read(fds[0], buf.as_mut_ptr(), buf.len()) };
            assert!(n >= 0);
            if n == 0 {
                break;
            }
            back += n as usize;
        }
        unsafe { close(fds[0]) };
        assert_eq!(
            (got, back),
            (expected, tokens),
            "-j{} with {} tokens free",
            num_jobs,
            tokens
        );
    }
    // Without a jobserver, cargo's job count alone.
    assert_eq!(layout::slots(3, None), 3);
    assert_eq!(layout::slots(0, None), 1);
    assert_eq!(layout::slots(64, None), MAX_UNITS);
}
