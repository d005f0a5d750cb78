//! How the engine's sources are grouped into jumbo units.
//!
//! Every unit pays again for the process and the headers it reads, so the
//! fewest units cost the least CPU (one unit of the whole engine is 1.43 G
//! instructions of g++ and as at -O0, the two units below 1.53 G). But the build-script
//! run lasts as long as its longest unit, and a crate that uses the derive
//! waits for it: where more compiles can run at once, shorter units end
//! sooner. So the number of units follows the compiles that can run at
//! once, and each number has its grouping.
//!
//! The groupings are tables, measured, not dealt out by an estimate of each
//! source's cost: what a source costs depends on the unit it is in (the
//! headers it shares with the others are paid once per unit).
//!
//! Pure functions of their inputs, so that a test can feed them, but for
//! `slots`, which asks the jobserver.

use crate::jobserver::Client;

/// No more units than this, however many compiles could run. Three units
/// (the parser's source, in the longest, takes about as long as each)
/// shortened the build-script run by about 0.1 s on fifteen cores, for
/// 0.6-0.7 CPU-s more, and left the cold build of a crate with 1,000 enums
/// no measurably shorter (`bench/compile/bench.py alone` and `crates`).
pub const MAX_UNITS: usize = 2;

/// The grouping for two units, each unit's sources as paths under
/// `engine/`, the longer unit first: the first runs on the build script's
/// own token, the second may wait for one. One unit is every source. The
/// derive with the arena and the reply's writer is one unit, the front end
/// with the decoder the other, which reads what the front end reads: at
/// -O0, 0.83 G and 0.70 G instructions of g++ and as, against 0.88 G and
/// 0.66 G with the arena in the front end and the decoder in the derive
/// (the arena brings `<cstdlib>`, which the reply's writer reads anyway).
pub const LAYOUTS: &[&[&[&str]]] = &[&[
    &[
        "base/arena.cpp",
        "boundary/abi.cpp",
        "boundary/encode.cpp",
        "derive/bounds.cpp",
        "derive/derive.cpp",
        "derive/emit.cpp",
        "derive/fmt.cpp",
        "derive/model.cpp",
    ],
    &[
        "base/str.cpp",
        "boundary/decode.cpp",
        "front/lex.cpp",
        "front/parse.cpp",
    ],
]];

/// How many compiles can run at once now, for cargo's job count `num_jobs`
/// and its jobserver `client`: no more than `MAX_UNITS` can use, and under a
/// jobserver no more than the build script's own token and the tokens free
/// at this moment. In a busy build other crates' compiles hold the tokens,
/// and units that would wait for them would only pay for their headers
/// again. The tokens taken to count them go back before this returns; the
/// compiles take theirs as they start.
pub fn slots(num_jobs: usize, client: Option<&Client>) -> usize {
    let most = unit_count(num_jobs, MAX_UNITS);
    match client {
        Some(client) => 1 + take_free(client, most - 1),
        None => most,
    }
}

/// Takes up to `most` free tokens, holding each while it takes the next,
/// and gives them all back; returns how many there were. Recursion rather
/// than a vector of tokens, for the reason `unit_of` gives.
fn take_free(client: &Client, most: usize) -> usize {
    if most == 0 {
        return 0;
    }
    match client.try_acquire(0) {
        Ok(Some(_token)) => 1 + take_free(client, most - 1),
        Ok(None) => 0,
        // The compiles will find out again and say so.
        Err(_e) => 0,
    }
}

/// The number of units for `slots` compiles that can run at once and
/// `sources` sources. One compile at a time gets one unit: split units would
/// run one after the other and pay for the headers twice.
pub fn unit_count(slots: usize, sources: usize) -> usize {
    let mut n = slots;
    if n > MAX_UNITS {
        n = MAX_UNITS;
    }
    if n > sources {
        n = sources;
    }
    if n == 0 {
        n = 1;
    }
    n
}

/// The unit, numbered from 0 (the longest first), of `source` (a path under
/// `engine/`) when there are `units` units. A source the table does not
/// name yet goes to its last unit, the shortest. One source at a time,
/// rather than a list of units: the build script is compiled without
/// optimisation on every cold build, and each list type costs it code.
pub fn unit_of(source: &str, units: usize) -> usize {
    if units < 2 {
        return 0;
    }
    // More units than the tables have are as many as they have.
    let mut units = units;
    if units > LAYOUTS.len() + 1 {
        units = LAYOUTS.len() + 1;
    }
    let table = LAYOUTS[units - 2];
    let mut unit = 0;
    for names in table {
        for name in *names {
            if *name == source {
                return unit;
            }
        }
        unit += 1;
    }
    unit - 1
}
