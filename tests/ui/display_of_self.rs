use zintel::Display;

/// wrapper {self}
#[derive(Display)]
pub struct Wrapper(pub u8);

/// padded {self:>8}
#[derive(Display)]
pub struct Padded;

/// rounded
/// {self:.3}
#[derive(Display)]
pub struct Rounded {
    pub x: f64,
}

#[derive(Display)]
#[zintel("filled {self:x<8}")]
pub struct Filled;

/// unit {Self}
#[derive(Display)]
pub struct UnitSelf;

#[derive(Display)]
pub enum Variant {
    /// fine {0}
    A(u8),
    /// not {self}
    B,
}

/// prefix {self:}
#[derive(Display)]
#[prefix_enum_doc_attributes]
pub enum Prefix {
    /// a
    A,
}
