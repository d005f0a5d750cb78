use zintel::Display;

/// The enum's own doc does not count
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
    /// c
    C,
    D(u8),
}
