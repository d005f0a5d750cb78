// User items named like every name the derive writes, in scope where it
// expands: none of them is taken for the derive's own.
#[macro_use]
extern crate zintel;

// At the crate root, where a 2015 path `::core` would look.
pub mod core {
    pub mod fmt {}
}

pub mod named {
    #![allow(non_camel_case_types, non_snake_case, dead_code, unused_macros)]

    pub struct Display;
    pub struct Formatter;
    pub type Result = ();
    pub fn formatter() {}
    pub mod fmt {}

    macro_rules! write {
        ($($t:tt)*) => {
            compile_error!("the user's write!")
        };
    }
    macro_rules! unreachable {
        ($($t:tt)*) => {
            compile_error!("the user's unreachable!")
        };
    }

    /// {0} and {1}
    #[derive(Display)]
    pub struct Pair<T>(pub T, pub u8);

    /// enum
    #[derive(Display)]
    #[prefix_enum_doc_attributes]
    pub enum Choice {
        /// one {formatter}
        One { formatter: u8 },
    }

    #[derive(Display)]
    pub enum Empty {}
}

fn main() {
    assert_eq!(named::Pair("a", 1).to_string(), "a and 1");
    assert_eq!(named::Choice::One { formatter: 2 }.to_string(), "enum: one 2");
    let _: Option<named::Empty> = None;
}
