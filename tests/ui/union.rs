use zintel::Display;

#[derive(Display)]
pub union Plain {
    a: u32,
}

/// A documented union.
#[derive(Display)]
pub union Documented {
    a: u32,
    b: f32,
}
