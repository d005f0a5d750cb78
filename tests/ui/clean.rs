#![deny(warnings)]
//! Compiles without a diagnostic: the expansion raises no warning of its own.

use zintel::Display;

/// Point at ({x}, {y})
#[derive(Display)]
pub struct Point {
    pub x: i32,
    pub y: i32,
}

/// Wrapped {0}
#[derive(Display)]
pub struct Wrapper<T>(pub T);

#[derive(Display)]
pub struct Undocumented;

/// Raw names {0}
#[derive(Display)]
pub struct r#Raw<'a>(pub &'a str, pub r#Keywords);

/// Keywords
#[derive(Display)]
pub struct r#Keywords {
    pub r#type: u8,
    pub r#match: (),
}
