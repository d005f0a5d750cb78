//! The build script's grouping of the engine's sources into jumbo units:
//! how many for the compiles that can run, every source in exactly one
//! unit whatever the engine holds, and the jobserver's free tokens counted
//! without losing one.

#[allow(dead_code)]
#[path = "../toolchain/jobserver.rs"]
mod jobserver;
#[allow(dead_code)]
#[path = "../toolchain/layout.rs"]
mod layout;

use layout::{unit_count, unit_of, LAYOUTS, MAX_UNITS};
use std::path::Path;

/// The engine's sources as build.rs lists them: relative to `engine/`,
/// with `/`, sorted.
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

/// The units build.rs compiles for `sources` when `units` can run, as each
/// unit's sources (indices into `sources`): a unit of the table left with
/// no source is not compiled. Each source is in exactly one unit, and no
/// more than `units` units are made.
fn check_partition(sources: &[String], units: usize) -> Vec<Vec<usize>> {
    let count = unit_count(units, sources.len());
    let mut layout = Vec::new();
    let mut placed = 0;
    for unit in 0..count {
        let share: Vec<usize> = (0..sources.len())
            .filter(|&i| unit_of(&sources[i], count) == unit)
            .collect();
        placed += share.len();
        if !share.is_empty() {
            layout.push(share);
        }
    }
    let what = format!("{:?} in {} units: {:?}", sources, units, layout);
    assert_eq!(placed, sources.len(), "a source in no unit: {}", what);
    for source in sources {
        assert!(unit_of(source, count) < count, "{}", what);
    }
    assert!(layout.len() <= units.max(1), "{}", what);
    layout
}

#[test]
fn unit_count_follows_the_compiles_that_can_run() {
    let many = engine_sources().len();
    // (compiles that can run, sources, units)
    let cases = [
        (0, many, 1),
        (1, many, 1),
        (2, many, 2),
        (MAX_UNITS, many, MAX_UNITS),
        (MAX_UNITS + 1, many, MAX_UNITS),
        (64, many, MAX_UNITS),
        (8, 2, 2),
        (3, 1, 1),
        (3, 0, 1),
    ];
    for &(slots, sources, units) in &cases {
        assert_eq!(
            unit_count(slots, sources),
            units,
            "{} compiles, {} sources",
            slots,
            sources
        );
    }
    // Every count up to the most has its grouping.
    assert_eq!(LAYOUTS.len(), MAX_UNITS - 1);
    for (i, table) in LAYOUTS.iter().enumerate() {
        assert_eq!(table.len(), i + 2);
    }
}

#[test]
fn each_grouping_names_every_engine_source_once() {
    let sources = engine_sources();
    assert!(sources.len() > MAX_UNITS);
    for table in LAYOUTS {
        let mut named: Vec<&str> = table.iter().flat_map(|unit| unit.iter().copied()).collect();
        named.sort();
        assert_eq!(
            named,
            sources,
            "a grouping of {} units in toolchain/layout.rs",
            table.len()
        );
    }
    for units in 1..=MAX_UNITS + 1 {
        let layout = check_partition(&sources, units);
        assert_eq!(layout.len(), units.clamp(1, MAX_UNITS));
    }
    // One unit is the whole engine.
    assert!(sources.iter().all(|s| unit_of(s, 1) == 0));
    // Two units are the table's two, the first first.
    for (u, unit) in check_partition(&sources, 2).iter().enumerate() {
        let mut names: Vec<&str> = unit.iter().map(|&i| sources[i].as_str()).collect();
        let mut table = LAYOUTS[0][u].to_vec();
        names.sort();
        table.sort();
        assert_eq!(names, table);
    }
}

#[test]
fn a_source_added_or_removed_still_lands_in_exactly_one_unit() {
    let engine = engine_sources();
    let mut added = engine.clone();
    added.push("platform/new.cpp".to_string());
    added.insert(0, "aaa.cpp".to_string());
    // The sources left when those of one unit of the grouping are gone.
    let without = |unit: usize| -> Vec<String> {
        let last = LAYOUTS.len() - 1;
        engine
            .iter()
            .filter(|s| !LAYOUTS[last][unit].contains(&s.as_str()))
            .cloned()
            .collect()
    };
    let most = LAYOUTS.len() + 1;
    let (first_gone, last_gone) = (without(0), without(most - 1));
    let few = vec!["front/parse.cpp".to_string(), "elsewhere.cpp".to_string()];
    for sources in [&added, &first_gone, &last_gone, &few, &Vec::new()] {
        for units in 0..=MAX_UNITS + 1 {
            check_partition(sources, units);
        }
    }
    // The new sources go with the last, shortest unit.
    let layout = check_partition(&added, most);
    let last = layout.last().unwrap();
    assert!(
        last.contains(&0) && last.contains(&(added.len() - 1)),
        "{:?}",
        layout
    );
    // A grouping's unit left with no sources is dropped, not compiled
    // empty, wherever it stood.
    assert_eq!(check_partition(&first_gone, most).len(), most - 1);
    assert_eq!(check_partition(&last_gone, most).len(), most - 1);
    assert!(check_partition(&[], 2).is_empty());
}

#[cfg(unix)]
#[test]
fn free_tokens_are_counted_and_every_one_goes_back() {
    use jobserver::{Auth, Client};
    use std::fs::File;
    use std::io::{Read, Write};
    use std::os::raw::c_int;
    use std::os::unix::io::FromRawFd;
    extern "C" {
        fn pipe(fds: *mut c_int) -> c_int;
    }
    // (cargo's job count, tokens in the pipe, compiles that can run)
    let cases = [
        (1, 0, 1),
        (1, 5, 1),
        (8, 0, 1),
        (8, 1, 2),
        (2, 3, 2),
        (64, 1, 2),
        (64, 20, MAX_UNITS),
    ];
    for &(num_jobs, tokens, expected) in &cases {
        let mut fds = [0 as c_int; 2];
        assert_eq!(unsafe { pipe(fds.as_mut_ptr()) }, 0);
        let mut write = unsafe { File::from_raw_fd(fds[1]) };
        let mut read = unsafe { File::from_raw_fd(fds[0]) };
        write.write_all(&vec![b'+'; tokens]).unwrap();
        let client = Client::open(&Auth::Fds(fds[0], fds[1])).unwrap();
        let got = layout::slots(num_jobs, Some(&client));
        drop(client);
        // Every token is back in the pipe, and no more.
        drop(write);
        let mut back = Vec::new();
        read.read_to_end(&mut back).unwrap();
        assert_eq!(
            (got, back.len()),
            (expected, tokens),
            "-j{} with {} tokens free",
            num_jobs,
            tokens
        );
    }
    // Without a jobserver, cargo's job count alone.
    assert_eq!(layout::slots(2, None), 2);
    assert_eq!(layout::slots(0, None), 1);
    assert_eq!(layout::slots(64, None), MAX_UNITS);
}
