//! Prints a few types whose `Display` comes from their doc comments.
//!
//! Run with `cargo run --example demo`.

use std::fmt::Display;

/// Connection to {host}:{port} refused
#[derive(zintel::Display)]
struct Refused {
    host: String,
    port: u16,
}

/// Read {0} bytes of {1}
#[derive(zintel::Display)]
struct ShortRead(usize, usize);

/// The operation timed out
#[derive(zintel::Display)]
struct Timeout;

/// This comment is for rustdoc only.
#[derive(zintel::Display)]
#[zintel("invalid header {name:?}")]
struct BadHeader {
    name: String,
}

/**
 * Too many retries:
 *
 * gave up after {0}
 */
#[derive(zintel::Display)]
struct Retries(u32);

/// Unexpected value {0} (wanted {1})
#[derive(zintel::Display)]
struct Unexpected<T>(T, T);

/// Configuration error
#[derive(zintel::Display)]
#[prefix_enum_doc_attributes]
enum ConfigError {
    /// missing key {0}
    Missing(String),
    /// {key} is not a number
    NotANumber { key: String },
    /// the file is empty
    Empty,
}

fn main() {
    let messages: Vec<Box<dyn Display>> = vec![
        Box::new(Refused {
            host: "example.org".into(),
            port: 443,
        }),
        Box::new(ShortRead(12, 64)),
        Box::new(Timeout),
        Box::new(BadHeader {
            name: "X-Frame".into(),
        }),
        Box::new(Retries(3)),
        Box::new(Unexpected(7, 8)),
        Box::new(Unexpected("yes", "no")),
        Box::new(ConfigError::Missing("port".into())),
        Box::new(ConfigError::NotANumber {
            key: "timeout".into(),
        }),
        Box::new(ConfigError::Empty),
    ];
    for message in &messages {
        println!("{}", message);
    }
}
