//! How the engine's sources are grouped into jumbo units.
//!
//! Every unit pays again for the standard and engine headers (about 0.3-0.4
//! CPU-s at light optimisation) and for the library templates it
//! instantiates, so the fewest units cost the least CPU. But the build-script
//! run lasts as long as its longest unit, and a crate that uses the derive
//! waits for it: where more compiles can run at once, more and shorter units
//! end sooner. The number of units therefore follows the compiles that can
//! run at once, and the sources are dealt out so that the units take about
//! as long as each other.
//!
//! Pure functions of their inputs, so that a test can feed them, but for
//! `slots`, which asks the jobserver.

use crate::jobserver::Client;

/// No more units than this, however many compiles could run: past it the
/// largest sources set the wall, and each further unit only adds its headers
/// (`bench/compile/bench.py alone`).
pub const MAX_UNITS: usize = 3;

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

/// How many compiles can run at once now, for cargo's job count `num_jobs`
/// and its jobserver `client`: no more than `MAX_UNITS` can use, and under a
/// jobserver no more than the build script's own token and the tokens free
/// at this moment. In a busy build other crates' compiles hold the tokens,
/// and units that would wait for them would only pay for their headers
/// again. The tokens taken to count them go back before this returns; the
/// compiles take theirs as they start.
pub fn slots(num_jobs: usize, client: Option<&Client>) -> usize {
    let most = num_jobs.max(1).min(MAX_UNITS);
    let client = match client {
        Some(client) => client,
        None => return most,
    };
    let mut free = Vec::with_capacity(most);
    while 1 + free.len() < most {
        match client.try_acquire(0) {
            Ok(Some(token)) => free.push(token),
            // None free, or a jobserver that fails: the compiles will find
            // out again and say so.
            _ => break,
        }
    }
    1 + free.len()
}

/// What compiling each source costs inside a jumbo unit at light
/// optimisation, in milliseconds of CPU with GCC, beyond the headers the unit
/// shares: the source compiled alone, less a file of just its includes
/// compiled alone (medians of g++ 12 at -Og). A table, not the file size:
/// the cost goes with the code a source generates, and the sizes say little
/// about that (error.cpp is a seventh the size of print.cpp and costs as
/// much; literal.cpp is most of print.cpp's size and costs far less).
pub const COSTS: &[(&str, u32)] = &[
    ("attr.cpp", 380),
    ("boundary/abi.cpp", 40),
    ("boundary/wire.cpp", 470),
    ("expand.cpp", 180),
    ("fmt.cpp", 60),
    ("lib.cpp", 80),
    ("platform/error.cpp", 20),
    ("platform/literal.cpp", 40),
    ("platform/parse.cpp", 950),
    ("platform/print.cpp", 80),
    ("platform/syntax.cpp", 140),
    ("platform/token.cpp", 230),
    ("platform/unicode.cpp", 80),
    ("where_clause.cpp", 420),
];

/// The cost of `source` (a path under `engine/` with `/` separators) of
/// `size` bytes: the table's, or for a source it does not know yet, one
/// millisecond per 40 bytes, about what the parser's large source costs.
pub fn cost(source: &str, size: u64) -> u32 {
    for &(name, ms) in COSTS {
        if name == source {
            return ms;
        }
    }
    let ms = size / 40;
    if ms > u32::MAX as u64 {
        u32::MAX
    } else {
        ms as u32
    }
}

/// Deals the sources of `costs` (one cost each) out to `units` units: the
/// costliest first, each to the unit that costs least so far. Returns each
/// unit's sources as indices into `costs`, in ascending order (the order the
/// sources were listed in), and the units costliest first: the first unit
/// runs on the build script's own token, the others may wait for theirs. No
/// unit is empty; no sources, no units.
pub fn assign(costs: &[u32], units: usize) -> Vec<Vec<usize>> {
    let units = if costs.is_empty() {
        0
    } else {
        units.max(1).min(costs.len())
    };
    let mut order: Vec<usize> = Vec::with_capacity(costs.len());
    for i in 0..costs.len() {
        // Insertion by cost, highest first, ties in listed order: a stable
        // result for the same sources, without the library's sort.
        let mut j = order.len();
        order.push(i);
        while j > 0 && costs[order[j - 1]] < costs[i] {
            order[j] = order[j - 1];
            j -= 1;
        }
        order[j] = i;
    }
    let mut groups: Vec<Vec<usize>> = Vec::with_capacity(units);
    let mut totals: Vec<u64> = Vec::with_capacity(units);
    for _ in 0..units {
        groups.push(Vec::new());
        totals.push(0);
    }
    for &i in &order {
        // Of units that cost the same, the one with fewer sources: an empty
        // unit is always filled before one holding sources that cost
        // nothing.
        let mut least = 0;
        for u in 1..units {
            if totals[u] < totals[least]
                || (totals[u] == totals[least] && groups[u].len() < groups[least].len())
            {
                least = u;
            }
        }
        groups[least].push(i);
        totals[least] += costs[i] as u64;
    }
    // Costliest unit first; each unit's sources in listed order.
    let mut ranked: Vec<(u64, Vec<usize>)> = Vec::with_capacity(units);
    for u in 0..units {
        let mut group = std::mem::take(&mut groups[u]);
        for a in 1..group.len() {
            let mut b = a;
            while b > 0 && group[b - 1] > group[b] {
                group.swap(b - 1, b);
                b -= 1;
            }
        }
        let mut at = ranked.len();
        ranked.push((totals[u], group));
        while at > 0 && ranked[at - 1].0 < ranked[at].0 {
            ranked.swap(at - 1, at);
            at -= 1;
        }
    }
    let mut out = Vec::with_capacity(units);
    for (_, group) in ranked {
        out.push(group);
    }
    out
}
