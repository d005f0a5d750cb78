use zintel::Display;

/// {0}
#[derive(Display)]
pub struct Wrapper<T>(pub T);

pub struct Opaque;

pub fn show() -> String {
    format!("{}", Wrapper(Opaque))
}

/// {0:?}
#[derive(Display)]
pub struct Bounded<T: core::fmt::Debug>(pub T);

pub fn bounded_needs_no_display() -> String {
    Bounded(vec![1]).to_string()
}
