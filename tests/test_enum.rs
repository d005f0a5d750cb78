//! Enums whose variants are documented, printed through the real compiler.
#![deny(warnings)]

use zintel::Display;

fn check(value: impl std::fmt::Display, expected: &str) {
    assert_eq!(value.to_string(), expected);
}

/// Config error
#[derive(Debug, Display)]
#[prefix_enum_doc_attributes]
enum ConfigError {
    /// missing key {0}
    Missing(String),
    /// {line}: unexpected {found:?}
    Syntax { line: usize, found: char },
    /// file is empty
    Empty,
}

#[test]
fn prefixed_variants() {
    check(
        ConfigError::Missing("port".into()),
        "Config error: missing key port",
    );
    check(
        ConfigError::Syntax {
            line: 3,
            found: '}',
        },
        "Config error: 3: unexpected '}'",
    );
    check(ConfigError::Empty, "Config error: file is empty");
}

/// This enum doc is not printed
#[derive(Display)]
enum Shapes {
    /// unit
    Unit,
    /// named {a} (b not printed)
    Named { a: u8, b: u8 },
    /// positional {2}{0}
    Positional(u8, u8, u8),
    /// no fields
    EmptyNamed {},
    /// no fields either
    EmptyPositional(),
}

#[derive(Display)]
enum Literals {
    /// {false} and {true:?}
    Named { r#false: u8, r#true: char },
}

#[test]
fn true_and_false_name_the_raw_fields() {
    check(
        Literals::Named {
            r#false: 0,
            r#true: 't',
        },
        "0 and 't'",
    );
}

#[test]
fn every_arm_shape() {
    check(Shapes::Unit, "unit");
    check(Shapes::Named { a: 1, b: 2 }, "named 1 (b not printed)");
    check(Shapes::Positional(1, 2, 3), "positional 31");
    check(Shapes::EmptyNamed {}, "no fields");
    check(Shapes::EmptyPositional(), "no fields either");
}

#[derive(Display)]
#[zintel("E{0}")]
#[prefix_enum_doc_attributes]
enum Overrides {
    /// first
    First(u8),
    #[zintel("second {0}")]
    /// this doc is not used
    Second(char),
}

#[test]
fn override_on_enum_and_variant() {
    // The enum's `{0}` reads whatever each arm binds as `_0`.
    check(Overrides::First(1), "E1: first");
    check(Overrides::Second('x'), "Ex: second x");
}

/// Codes
#[derive(Display)]
#[doc(hidden)]
#[repr(u8)]
enum Discriminants {
    /// three
    Three = 3,
    /// seven
    Seven = 7,
}

#[test]
fn explicit_discriminants_and_unread_enum_docs() {
    check(Discriminants::Three, "three");
    check(Discriminants::Seven, "seven");
    assert_eq!(Discriminants::Seven as u8, 7);
}

#[derive(Display)]
#[prefix_enum_doc_attributes]
#[allow(dead_code)]
enum Empty {}

#[derive(Display)]
enum EmptyUndocumented {}

#[test]
fn empty_enums_compile() {
    fn is_display<T: std::fmt::Display>() {}
    is_display::<Empty>();
    is_display::<EmptyUndocumented>();
}

/// Outer
#[derive(Display)]
#[prefix_enum_doc_attributes]
#[ignore_extra_doc_attributes]
enum Paragraphs {
    /// inner
    ///
    /// not shown
    Only,
}

#[test]
fn options_apply_to_enum_and_variant_docs() {
    check(Paragraphs::Only, "Outer: inner");
}

/// wrapped
#[derive(Display)]
#[prefix_enum_doc_attributes]
enum Generic<T, U: std::fmt::Debug> {
    /// a {0}
    A(T),
    /// b {0:?}
    B(U),
}

#[test]
fn generic_enum() {
    check(Generic::<u8, ()>::A(4), "wrapped: a 4");
    check(Generic::<u8, &str>::B("q"), "wrapped: b \"q\"");
}

macro_rules! variants {
    ($(#[$m:meta])* enum $name:ident { $($(#[$vm:meta])* $v:ident($t:ty)),* }) => {
        $(#[$m])*
        enum $name { $($(#[$vm])* $v($t)),* }
    };
}

variants! {
    #[derive(Display)]
    /// forwarded
    #[prefix_enum_doc_attributes]
    enum Forwarded {
        /// one {0}
        One(u8),
        #[zintel("two {0}")]
        Two(char)
    }
}

#[test]
fn attributes_forwarded_by_macro_rules() {
    check(Forwarded::One(1), "forwarded: one 1");
    check(Forwarded::Two('2'), "forwarded: two 2");
}

trait Assoc<A, B> {
    const X: u8;
}
impl Assoc<u8, u16> for u8 {
    const X: u8 = 4;
}

#[derive(Display)]
#[repr(u8)]
enum Expressions {
    /// qualified
    Qualified = <u8 as Assoc<u8, u16>>::X,
    /// cast
    Cast = 9u16 as u8,
    /// shifted
    Shifted = 1 << 5,
}

#[test]
fn discriminants_with_angle_brackets() {
    check(Expressions::Qualified, "qualified");
    check(Expressions::Cast, "cast");
    check(Expressions::Shifted, "shifted");
    assert_eq!(Expressions::Qualified as u8, 4);
}
