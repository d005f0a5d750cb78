// The derive's compile errors in an edition 2015 crate, where `::core` at
// a user's span is a path from the crate root: each must still be the
// derive's own message, at the user's token.
#[macro_use]
extern crate zintel;

/// doc
#[derive(Display)]
pub union U {
    a: u8,
}

#[derive(Display)]
pub enum NoneDocumented {
    A,
    B(u8),
}

#[derive(Display)]
pub enum SomeDocumented {
    /// a
    A,
    B { x: u8 },
}

// Without the prelude too.
mod bare {
    #![no_implicit_prelude]

    #[derive(::zintel::Display)]
    pub enum Partly {
        /// a
        A,
        B,
    }
}
