use zintel::Display;

/// Connection to {host} failed
#[derive(Display)]
pub struct NoSuchField {
    pub address: String,
}

/// second field {1}
#[derive(Display)]
pub struct NoSuchPosition(pub u8);

#[derive(Display)]
#[zintel("override {name}")]
pub struct InOverride;
