// The derive in an edition 2015 crate: the paths it writes resolve by the
// macro's edition, not the user's.
#[macro_use]
extern crate zintel;

use std::fmt::Debug;

/// Connection to {host} failed after {retries} attempts
#[derive(Display)]
struct ConnectError {
    host: String,
    retries: u32,
}

/// Config error
#[derive(Display)]
#[prefix_enum_doc_attributes]
enum ConfigError {
    /// missing key {0}
    Missing(String),
    /// {line}: unexpected {found:?}
    Syntax { line: usize, found: char },
    #[zintel("file is empty")]
    Empty,
}

/// {0} and {1:?}
#[derive(Display)]
struct Pair<T, U: Debug>(T, U)
where
    U: Clone;

#[derive(Display)]
enum Never {}

fn main() {
    let e = ConnectError { host: "db.local".into(), retries: 3 };
    assert_eq!(e.to_string(), "Connection to db.local failed after 3 attempts");
    assert_eq!(ConfigError::Missing("k".into()).to_string(), "Config error: missing key k");
    let syntax = ConfigError::Syntax { line: 3, found: '}' };
    assert_eq!(syntax.to_string(), "Config error: 3: unexpected '}'");
    assert_eq!(ConfigError::Empty.to_string(), "Config error: file is empty");
    assert_eq!(Pair(1, "x").to_string(), "1 and \"x\"");
    let _: Option<Never> = None;
}
