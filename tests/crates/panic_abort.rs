//@ rustflags: -Cpanic=abort
// Built with `panic = "abort"`, the macro cannot panic without aborting the
// compiler: each abort is a compile error at the derive, with its message.
#[macro_use]
extern crate zintel;

/// first
///
/// second
#[derive(Display)]
pub struct Blank;

/// doc
#[derive(Display)]
#[doc(hidden)]
pub struct Hidden;

#[derive(Display)]
#[zintel(42)]
pub struct Malformed;

/// Fine
#[derive(Display)]
pub struct Fine;
