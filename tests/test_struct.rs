//! Structs documented with doc comments or `#[zintel]`, printed through the
//! real compiler.

use zintel::Display;

fn check(value: impl std::fmt::Display, expected: &str) {
    assert_eq!(value.to_string(), expected);
}

/// Connection to {host} failed after {retries} attempts
#[derive(Display)]
struct ConnectError {
    host: String,
    retries: u32,
}

/// {0} of {1:>3}, then {0:?}
#[derive(Display)]
struct Tuple(&'static str, u8);

/// Nothing to see
#[derive(Display)]
struct Unit;

/// empty braces
#[derive(Display)]
struct EmptyNamed {}

/// empty parens
#[derive(Display)]
struct EmptyTuple();

#[test]
fn fields_are_bound_by_name_and_position() {
    check(
        ConnectError {
            host: "db.local".into(),
            retries: 3,
        },
        "Connection to db.local failed after 3 attempts",
    );
    check(Tuple("a", 7), "a of   7, then \"a\"");
    check(Unit, "Nothing to see");
    check(EmptyNamed {}, "empty braces");
    check(EmptyTuple(), "empty parens");
}

/// Hello
/// world
#[derive(Display)]
struct Lines;

/**
 * first
 *
 * second
 */
#[derive(Display)]
struct Block;

/// **Note**: x
#[derive(Display)]
struct Stars;

#[doc = "a\nb \\ \"q\" \u{e9}\x21"]
#[derive(Display)]
struct Escapes;

/// only the first
/// doc line {{braces}}
#[derive(Display)]
#[allow(dead_code)]
struct OtherAttributesBetween;

#[test]
fn doc_comments_are_cleaned_and_joined() {
    check(Lines, "Hello world");
    check(Block, "first\n\nsecond");
    check(Stars, "Note**: x");
    check(Escapes, "a\nb \\ \"q\" \u{e9}!");
    check(OtherAttributesBetween, "only the first doc line {braces}");
}

/// ignored because the override wins
#[derive(Display)]
#[zintel("paren {0}")]
struct Paren(u8);

#[derive(Display)]
#[zintel["bracket"]]
struct Bracket;

#[derive(Display)]
#[zintel{"brace"}]
struct Brace;

#[derive(Display)]
#[zintel(r#"raw "{x}""#)]
struct Raw {
    x: i32,
}

#[derive(Display)]
#[zintel("first")]
#[zintel(this is never read)]
struct TwoOverrides;

#[derive(Display)]
#[doc(hidden)]
#[zintel("hidden docs are not read")]
struct HiddenWithOverride;

#[test]
fn override_attribute_replaces_the_doc_comment() {
    check(Paren(4), "paren 4");
    check(Bracket, "bracket");
    check(Brace, "brace");
    check(Raw { x: -1 }, "raw \"-1\"");
    check(TwoOverrides, "first");
    check(HiddenWithOverride, "hidden docs are not read");
}

/// first paragraph
///
/// second paragraph is left out
#[derive(Display)]
#[ignore_extra_doc_attributes]
struct Paragraphs;

///
/// all after the blank line is left out
#[derive(Display)]
#[ignore_extra_doc_attributes]
struct LeadingBlank;

/// kept
///
#[doc(hidden)]
#[derive(Display)]
#[ignore_extra_doc_attributes]
struct HiddenAfterBlank;

#[test]
fn ignore_extra_doc_attributes_ends_the_message_at_a_blank_line() {
    check(Paragraphs, "first paragraph");
    check(LeadingBlank, "");
    check(HiddenAfterBlank, "kept");
}

/// {x:?} and {x:>4}|{y:<3}|{x:#x}
#[derive(Display)]
struct Options {
    x: u32,
    y: char,
}

/// {1}{0}{1}
#[derive(Display)]
struct Reordered(char, char);

/// {} is a positional argument of its own, so nothing is rewritten: {{0}}
#[derive(Display)]
#[zintel("{{x}} {x}")]
struct Escaped {
    x: u8,
}

/// {true}/{false} {r#true:>3}
#[derive(Display)]
struct TrueFalse {
    r#true: u8,
    r#false: &'static str,
}

/// wraps {self:?}, {self:#x}
#[derive(Debug, Display)]
struct SelfOtherTraits(u8);

impl std::fmt::LowerHex for SelfOtherTraits {
    fn fmt(&self, formatter: &mut std::fmt::Formatter) -> std::fmt::Result {
        std::fmt::LowerHex::fmt(&self.0, formatter)
    }
}

#[test]
fn shorthand_placeholders_keep_their_format_options() {
    check(Options { x: 255, y: 'z' }, "255 and  255|z  |0xff");
    check(Reordered('a', 'b'), "bab");
    check(Escaped { x: 1 }, "{x} 1");
}

#[test]
fn true_and_false_name_the_raw_fields() {
    check(
        TrueFalse {
            r#true: 1,
            r#false: "no",
        },
        "1/no   1",
    );
}

#[test]
fn self_prints_with_other_traits() {
    check(SelfOtherTraits(10), "wraps SelfOtherTraits(10), 0xa");
}

// Field types made of many tokens must not confuse the field list.
/// {b}: {c:?} {d}
#[derive(Display)]
#[allow(dead_code)]
struct Spread<'a> {
    a: std::collections::HashMap<u8, Vec<Vec<u8>>>,
    b: &'a str,
    c: [u8; 2],
    d: <u8 as std::ops::Add>::Output,
    e: fn(u8, (u8, u8)) -> Result<u8, ()>,
    f: Box<dyn Fn(&str) -> bool + 'a>,
}

#[test]
fn complex_field_types() {
    let spread = Spread {
        a: Default::default(),
        b: "b",
        c: [1, 2],
        d: 5,
        e: |x, _| Ok(x),
        f: Box::new(|_| true),
    };
    check(spread, "b: [1, 2] 5");
}

macro_rules! forwarded {
    ($(#[$m:meta])* $v:vis struct $name:ident { $($f:ident : $t:ty),* } doc $e:expr) => {
        #[derive(Display)]
        $(#[$m])*
        #[doc = $e]
        $v struct $name { $($f: $t),* }
    };
}

forwarded! {
    /// Forwarded {a:?}
    pub struct Forwarded { a: Vec<u8> } doc "and {a:?}"
}

// The derive travels with the attributes: `_0` is bound at the derive's
// span, so it must come from the same place as the message that names it.
macro_rules! overridden {
    ($(#[$m:meta])* $name:ident) => {
        $(#[$m])*
        struct $name(u8);
    };
}

overridden! {
    #[derive(Display)]
    #[zintel("through meta {0}")]
    ThroughMeta
}

#[test]
fn attributes_forwarded_by_macro_rules() {
    check(Forwarded { a: vec![1] }, "Forwarded [1] and [1]");
    check(ThroughMeta(9), "through meta 9");
}

#[derive(Display)]
struct Undocumented;

#[test]
fn undocumented_struct_gets_no_impl() {
    trait NotDisplay {
        fn is_display(&self) -> bool {
            false
        }
    }
    impl<T> NotDisplay for T {}
    struct Probe<T>(T);
    impl<T: std::fmt::Display> Probe<T> {
        #[allow(dead_code)]
        fn is_display(&self) -> bool {
            true
        }
    }
    assert!(!Probe(Undocumented).is_display());
}

// A forwarded type is one type: the `+` inside belongs to it.
macro_rules! referencing {
    ($name:ident, $t:ty) => {
        /// reference
        #[derive(Display)]
        #[allow(dead_code)]
        struct $name<'a>(&'a $t, *const $t, fn() -> Box<$t>);
    };
}

referencing!(DynRef, dyn std::fmt::Debug + Send);

/// any
#[derive(Display)]
#[allow(dead_code)]
struct AbsoluteDyn(Box<dyn ::core::any::Any>, &'static dyn ::core::fmt::Debug);

#[test]
fn trait_object_types() {
    fn boxed() -> Box<dyn std::fmt::Debug + Send> {
        Box::new(1)
    }
    check(DynRef(&1, std::ptr::null::<u8>(), boxed), "reference");
    check(AbsoluteDyn(Box::new(1), &2), "any");
}
