use zintel::Display;

#[derive(Display)]
#[prefix_enum_doc_attributes]
pub enum Undocumented {
    /// a
    A,
}

// The enum's own list is read first, for the first variant: its abort wins
// over the variant's.
/// ok
/// 
#[derive(Display)]
#[prefix_enum_doc_attributes]
pub enum EnumParagraph {
    #[doc(hidden)]
    A,
}

/// enum
#[derive(Display)]
#[prefix_enum_doc_attributes]
pub enum VariantsInOrder {
    /// a
    A,
    #[zintel(1)]
    B,
    #[doc(hidden)]
    C,
}
