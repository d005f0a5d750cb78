use zintel::Display;

/// First paragraph.
///
/// Second paragraph.
#[derive(Display)]
pub struct Middle;

/// Text, then a blank line.
///
#[derive(Display)]
pub struct Trailing;

/// First paragraph.
///
/// Not part of the message.
#[derive(Display)]
#[ignore_extra_doc_attributes]
pub struct Allowed;
