//! Generic types: the implementation asks `Display` of every type parameter
//! that has no trait bound of its own.
#![deny(warnings)]

use std::fmt::Debug;
use zintel::Display;

fn check(value: impl std::fmt::Display, expected: &str) {
    assert_eq!(value.to_string(), expected);
}

/// {0} then {1:?}
#[derive(Display)]
struct Pair<'a, T, U: Debug>(&'a T, U)
where
    U: Clone;

/// {value} x{N}
#[derive(Display)]
struct Defaults<T = u8, const N: usize = 3> {
    value: T,
}

/// {0:?}
#[derive(Display)]
struct Bounded<T: Debug>(T);

/// {0:?}
#[derive(Display)]
struct BoundedInWhere<T>(T)
where
    T: Debug;

/// {a}/{b}
#[derive(Display)]
struct Lifetimes<'a, 'b: 'a, A: 'a, B>
where
    B: 'b,
{
    a: &'a A,
    b: &'b B,
}

/// {0:?}
#[derive(Display)]
struct Unsized<'a, T: ?Sized + Debug>(&'a T);

/// {1}
#[derive(Display)]
struct Phantom<T, Unused>(std::marker::PhantomData<Unused>, T);

/// {0}
#[derive(Display)]
struct ConstBlock<T, const N: usize = { 1 + 2 }>(T);

#[derive(Debug, Clone)]
struct OnlyDebug;

#[test]
fn parameters_with_and_without_bounds() {
    check(Pair(&5, OnlyDebug), "5 then OnlyDebug");
    check(Defaults::<u8> { value: 1 }, "1 x3");
    check(Defaults::<&str, 9> { value: "v" }, "v x9");
    check(Bounded(OnlyDebug), "OnlyDebug");
    check(BoundedInWhere(vec![OnlyDebug]), "[OnlyDebug]");
    check(Lifetimes { a: &1, b: &"b" }, "1/b");
    check(Unsized::<[u8]>(&[1, 2]), "[1, 2]");
    check(Phantom::<_, u8>(std::marker::PhantomData, 'p'), "p");
    check(ConstBlock::<_>(2.5), "2.5");
}

// Written without spaces, the colon and plus arrive joint with the `;`; the
// added bound must not glue onto them.
/// {0}
#[derive(Display)]
struct EmptyBounds<T>(T) where T:;

/// {0}
#[derive(Display)]
struct TrailingPlus<'a, T>(&'a T) where T: 'a +;

#[test]
fn extended_predicates_written_tightly() {
    check(EmptyBounds(1), "1");
    check(TrailingPlus(&2), "2");
}
