// Edition 2015, where `dyn`, `async`, `await` and `try` are identifiers:
// fields, variants and parameters of those names, a type path through a
// module of one, and placeholders that print them.
#![allow(non_camel_case_types)]

#[macro_use]
extern crate zintel;

mod async {
    pub type T = u8;
}

/// sta={sta} dyn={dyn} async={async} await={await} try={try} path={path}
#[derive(Display)]
struct Variables {
    sta: u8,
    dyn: u8,
    async: &'static str,
    await: bool,
    try: char,
    path: async::T,
}

#[derive(Display)]
enum Term<dyn> {
    /// {dyn}
    Dyn { dyn: dyn },
    /// {async} then {await:?}
    async { async: u8, await: &'static str },
    #[zintel("try {try:>3}")]
    try { try: i32 },
}

fn main() {
    let v = Variables { sta: 1, dyn: 2, async: "a", await: true, try: 't', path: 7 };
    assert_eq!(v.to_string(), "sta=1 dyn=2 async=a await=true try=t path=7");
    assert_eq!(Term::Dyn::<u8> { dyn: 5 }.to_string(), "5");
    let a: Term<u8> = Term::async { async: 1, await: "w" };
    assert_eq!(a.to_string(), "1 then \"w\"");
    assert_eq!(Term::try::<u8> { try: 4 }.to_string(), "try   4");
}
