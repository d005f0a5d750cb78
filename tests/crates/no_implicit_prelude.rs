//@ edition: 2021
// The derive in a module without the prelude: every path it writes is
// absolute, as a hand-written impl's would have to be.
mod bare {
    #![no_implicit_prelude]

    /// {name} has {count} items
    #[derive(::zintel::Display)]
    pub struct Counted<'a> {
        pub name: &'a str,
        pub count: usize,
    }

    /// Wrapped {0}
    #[derive(::zintel::Display)]
    pub struct Wrapper<T>(pub T)
    where
        T: ::core::fmt::Debug + ::core::fmt::Display;

    /// Problem
    #[derive(::zintel::Display)]
    #[prefix_enum_doc_attributes]
    pub enum Problem<T> {
        /// value {0}
        Value(T),
        #[zintel("none")]
        Nothing,
    }

    #[derive(::zintel::Display)]
    pub enum Empty {}
}

fn main() {
    let c = bare::Counted { name: "list", count: 3 };
    assert_eq!(c.to_string(), "list has 3 items");
    assert_eq!(bare::Wrapper(5).to_string(), "Wrapped 5");
    assert_eq!(bare::Problem::Value('x').to_string(), "Problem: value x");
    assert_eq!(bare::Problem::<u8>::Nothing.to_string(), "Problem: none");
    let _: Option<bare::Empty> = None;
}
