// A module's own `write!` and `unreachable!` are not the derive's: it
// writes `::core::write!` and `::core::unreachable!`.
#[macro_use]
extern crate zintel;

#[macro_export]
macro_rules! logged {
    ($f:expr, $($rest:tt)*) => {
        $f.write_str("[logged]")
    };
}

#[macro_export]
macro_rules! refused {
    () => {
        0u8
    };
    ($($rest:tt)+) => {
        compile_error!("the user's unreachable!")
    };
}

mod shadowed {
    use crate::logged as write;
    use crate::refused as unreachable;

    /// the message {0}
    #[derive(Display)]
    pub struct Message(pub u8);

    /// Enum
    #[derive(Display)]
    #[prefix_enum_doc_attributes]
    pub enum Prefixed {
        /// variant
        V,
    }

    #[derive(Display)]
    pub enum Empty {}

    // The module's own macros, as its code uses them.
    pub fn uses() -> (::std::string::String, u8) {
        use std::fmt::Write;
        let mut s = ::std::string::String::new();
        let _ = write!(s, "x");
        (s, unreachable!())
    }
}

fn main() {
    assert_eq!(shadowed::Message(1).to_string(), "the message 1");
    assert_eq!(shadowed::Prefixed::V.to_string(), "Enum: variant");
    let _: Option<shadowed::Empty> = None;
    assert_eq!(shadowed::uses(), ("[logged]".to_string(), 0));
}
