//! The engine's Unicode tables (engine/front/unicode_tables.inc) against
//! the compiler's own: the same Unicode version, and exactly the characters
//! that `char::escape_debug` escapes.
//!
//! The tables follow the newest stable compiler. An older one, which the
//! crate supports too (rustc 1.63 has Unicode 14), knows fewer characters
//! and escapes those it does not know, so its `escape_debug` is not compared;
//! a compiler of the tables' version or a newer one is held to them.

use std::fs;
use std::path::Path;

/// The ranges of the table `name`, which must be sorted and apart: the
/// engine looks codes up by binary search. A table is one string of
/// records, twelve hex digits each: a range's first code and its last.
fn table(source: &str, name: &str) -> Vec<(u32, u32)> {
    let start = source
        .find(&format!("constexpr char {}[] =", name))
        .unwrap_or_else(|| panic!("no table {}", name));
    let body = &source[start..];
    let body = &body[body.find('=').unwrap() + 1..body.find(';').unwrap()];
    let digits: String = body
        .split('"')
        .skip(1)
        .step_by(2)
        .collect::<Vec<_>>()
        .concat();
    assert!(
        digits.len() % 12 == 0
            && digits
                .bytes()
                .all(|b| matches!(b, b'0'..=b'9' | b'A'..=b'F')),
        "{}: not records of twelve hex digits",
        name
    );
    let number = |at: usize| u32::from_str_radix(&digits[at..at + 6], 16).unwrap();
    let ranges = (0..digits.len() / 12)
        .map(|i| (number(12 * i), number(12 * i + 6)))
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
    let path = Path::new(env!("CARGO_MANIFEST_DIR")).join("engine/front/unicode_tables.inc");
    fs::read_to_string(path).expect("unicode_tables.inc")
}

/// The Unicode version the tables were made from.
fn tables_version(source: &str) -> (u8, u8, u8) {
    let key = "constexpr const char kUnicodeVersion[] = \"";
    let start = source.find(key).expect("no kUnicodeVersion") + key.len();
    let text = &source[start..];
    let text = &text[..text.find('"').expect("kUnicodeVersion unterminated")];
    let parts: Vec<u8> = text
        .split('.')
        .map(|p| p.parse().expect("kUnicodeVersion"))
        .collect();
    match parts.as_slice() {
        &[major, minor, update] => (major, minor, update),
        _ => panic!("kUnicodeVersion {:?}", text),
    }
}

/// Whether the compiler knows an older Unicode than the tables, and so
/// cannot be compared with them; says so when it does.
fn compiler_is_older(tables: (u8, u8, u8)) -> bool {
    let compiler = char::UNICODE_VERSION;
    let older = compiler < tables;
    if older {
        println!(
            "the compiler has Unicode {:?}, older than the tables' {:?}: not compared",
            compiler, tables
        );
    }
    older
}

#[test]
fn tables_are_of_the_compilers_unicode_version() {
    let tables = tables_version(&source());
    if compiler_is_older(tables) {
        return;
    }
    let (major, minor, update) = char::UNICODE_VERSION;
    assert_eq!(
        tables,
        char::UNICODE_VERSION,
        "tables not of Unicode {}.{}.{}",
        major,
        minor,
        update
    );
}

#[test]
fn the_escaped_characters_are_those_of_escape_debug() {
    let source = source();
    if compiler_is_older(tables_version(&source)) {
        return;
    }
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
