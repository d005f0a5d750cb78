//! The literals the derive writes are lint-clean whatever the message holds,
//! and placeholders name every field Rust's identifier rules allow.
#![deny(warnings)]

use zintel::Display;

#[derive(Display)]
#[doc = "a\u{202E}b \u{2066}c\u{2069} \u{200B}\u{FEFF}\u{2028}\u{A0}\u{E000}\u{378}\u{7} é"]
struct Escaped;

#[derive(Display)]
#[zintel("c\u{2066}d\u{202A}\u{202D}")]
struct Override;

#[derive(Display)]
enum Variants {
    #[doc = "x\u{202E}y"]
    #[doc = "\u{301}z"]
    A,
    #[zintel("{0}\u{2067}")]
    B(u8),
}

/// {größe} {café} {名前}
#[derive(Display)]
struct NonAscii {
    größe: u8,
    café: &'static str,
    名前: char,
}

/// {r#type} {type:?} {r#type:>3} {r#fn}
#[derive(Display)]
#[allow(non_camel_case_types)]
struct Raw {
    r#type: u8,
    r#fn: &'static str,
}

/// {a_field_whose_name_is_long_enough_that_its_length_takes_two_bytes_on_the_wire_and_then_some_and_then_some_and_then_some_and_then_some_} and {r#a_field_whose_name_is_long_enough_that_its_length_takes_two_bytes_on_the_wire_and_then_some_and_then_some_and_then_some_and_then_some_raw}: a message long enough that its literal, too, takes two bytes of length, and a plain one at that
#[derive(Display)]
struct LongTexts {
    a_field_whose_name_is_long_enough_that_its_length_takes_two_bytes_on_the_wire_and_then_some_and_then_some_and_then_some_and_then_some_:
        u8,
    r#a_field_whose_name_is_long_enough_that_its_length_takes_two_bytes_on_the_wire_and_then_some_and_then_some_and_then_some_and_then_some_raw:
        u8,
}

#[test]
fn long_names_and_messages_cross_whole() {
    let item = LongTexts {
        a_field_whose_name_is_long_enough_that_its_length_takes_two_bytes_on_the_wire_and_then_some_and_then_some_and_then_some_and_then_some_: 1,
        r#a_field_whose_name_is_long_enough_that_its_length_takes_two_bytes_on_the_wire_and_then_some_and_then_some_and_then_some_and_then_some_raw: 2,
    };
    assert_eq!(
        item.to_string(),
        "1 and 2: a message long enough that its literal, too, takes two bytes of length, and a plain one at that"
    );
}

#[test]
fn escaped_characters_keep_their_value() {
    assert_eq!(
        Escaped.to_string(),
        "a\u{202E}b \u{2066}c\u{2069} \u{200B}\u{FEFF}\u{2028}\u{A0}\u{E000}\u{378}\u{7} é"
    );
    assert_eq!(Override.to_string(), "c\u{2066}d\u{202A}\u{202D}");
    assert_eq!(Variants::A.to_string(), "x\u{202E}y \u{301}z");
    assert_eq!(Variants::B(4).to_string(), "4\u{2067}");
}

#[test]
fn placeholders_name_unicode_and_raw_fields() {
    let item = NonAscii {
        größe: 3,
        café: "noir",
        名前: '名',
    };
    assert_eq!(item.to_string(), "3 noir 名");
    let raw = Raw {
        r#type: 7,
        r#fn: "f",
    };
    assert_eq!(raw.to_string(), "7 7   7 f");
}
