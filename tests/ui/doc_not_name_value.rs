use zintel::Display;

#[derive(Display)]
#[doc(hidden)]
/// A fine doc comment.
pub struct HiddenFirst;

/// A fine doc comment.
#[derive(Display)]
#[doc(hidden)]
pub struct HiddenAfter;

/// Not read: the override comes first.
#[derive(Display)]
#[zintel("override")]
#[doc(hidden)]
pub struct Overridden;
