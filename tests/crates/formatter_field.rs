// A field named `formatter` is read by `{formatter}`: the formatter the
// derive writes to is its own, and the field's binding does not hide it.
#[macro_use]
extern crate zintel;

/// f={formatter}
#[derive(Display)]
struct Named {
    formatter: u8,
}

/// Enum {formatter}
#[derive(Display)]
#[prefix_enum_doc_attributes]
enum Prefixed {
    /// variant {formatter:?}
    Struct { formatter: &'static str },
}

fn main() {
    assert_eq!(Named { formatter: 7 }.to_string(), "f=7");
    let v = Prefixed::Struct { formatter: "x" };
    assert_eq!(v.to_string(), "Enum x: variant \"x\"");
}
