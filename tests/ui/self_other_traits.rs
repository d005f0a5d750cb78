#![deny(warnings)]
//! `self` formatted with a trait other than `Display` compiles: only
//! `Display` would call the implementation being written.

use std::fmt;
use zintel::Display;

/// debug {self:?}, {self:#?} and {Self:?}
#[derive(Debug, Display)]
pub struct Unit;

/// hex {self:x}, {self:#08X}
#[derive(Display)]
pub struct Hex(pub u8);

impl fmt::LowerHex for Hex {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        fmt::LowerHex::fmt(&self.0, formatter)
    }
}

impl fmt::UpperHex for Hex {
    fn fmt(&self, formatter: &mut fmt::Formatter) -> fmt::Result {
        fmt::UpperHex::fmt(&self.0, formatter)
    }
}

#[derive(Debug, Display)]
pub enum Variants {
    /// {self:?} with {0}
    A(u8),
}
