//! The engine's Unicode tables (engine/platform/unicode_tables.inc) against
//! the compiler's own: the same Unicode version, and exactly the characters
//! that `char::escape_debug` escapes.

use std::fs;
use std::path::Path;

/// The ranges of the table `name`, which must be sorted and apart: the
/// engine looks codes up by binary search.
fn table(source: &str, name: &str) -> Vec<(u32, u32)> {
    let start = source
        .find(&format!("constexpr CodeRange {}[] = {{", name))
        .unwrap_or_else(|| panic!("no table {}", name));
    let body = &source[start..];
    let body = &body[body.find('{').unwrap() + 1..body.find("};").unwrap()];
    let ranges = body
        .split('}')
        .filter_map(|pair| {
            let pair = pair.trim_start_matches(|c: char| c == ',' || c.is_whitespace());
            let pair = pair.strip_prefix('{')?;
            let mut parts = pair.split(',').map(|p| p.trim().trim_start_matches("0x"));
            let first = u32::from_str_radix(parts.next()?, 16).ok()?;
            let last = u32::from_str_radix(parts.next()?, 16).ok()?;
            Some((first, last))
        })
        .collect::<Vec<_>>();
    assert!(
        ranges.iter().all(|&(first, last)| first <= last)
            && ranges.windows(2).all(|w| w[0].1 < w[1].0),
        "{}: ranges out of order",
        name
    );
    ranges
}

/// Whether a range of `table` (sorted, as the engine's binary search needs
/// it) holds `code`.
fn contains(table: &[(u32, u32)], code: u32) -> bool {
    let next = table.partition_point(|&(first, _)| first <= code);
    next > 0 && code <= table[next - 1].1
}

fn source() -> String {
    let path = Path::new(env!("CARGO_MANIFEST_DIR")).join("engine/platform/unicode_tables.inc");
    fs::read_to_string(path).expect("unicode_tables.inc")
}

#[test]
fn tables_are_of_the_compilers_unicode_version() {
    let (major, minor, update) = char::UNICODE_VERSION;
    let expected = format!(
        "constexpr const char kUnicodeVersion[] = \"{}.{}.{}\";",
        major, minor, update
    );
    assert!(
        source().contains(&expected),
        "tables not of Unicode {}.{}.{}",
        major,
        minor,
        update
    );
}

#[test]
fn the_escaped_characters_are_those_of_escape_debug() {
    let source = source();
    let not_printable = table(&source, "kNotPrintable");
    let grapheme_extend = table(&source, "kGraphemeExtend");
    assert!(not_printable.len() > 100 && grapheme_extend.len() > 100);
    let mut differences = Vec::new();
    for c in (0..=0x10FFFFu32).filter_map(char::from_u32) {
        let escaped = c.escape_debug().ne(std::iter::once(c));
        let code = c as u32;
        let ours = matches!(c, '\t' | '\r' | '\n' | '\\' | '\'' | '"')
            || contains(&not_printable, code)
            || contains(&grapheme_extend, code);
        if escaped != ours {
            differences.push(format!("U+{:04X}", code));
        }
    }
    assert!(
        differences.is_empty(),
        "differ from escape_debug: {:?}",
        &differences[..differences.len().min(20)]
    );
}

#[test]
fn every_identifier_start_continues_one() {
    let source = source();
    let start = table(&source, "kXidStart");
    let cont = table(&source, "kXidContinue");
    for &(first, last) in &start {
        for code in first..=last {
            assert!(
                contains(&cont, code),
                "U+{:04X} starts but does not continue",
                code
            );
        }
    }
}
