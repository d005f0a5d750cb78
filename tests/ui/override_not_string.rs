use zintel::Display;

#[derive(Display)]
#[zintel(42)]
pub struct Number;

#[derive(Display)]
#[zintel]
pub struct Bare;

#[derive(Display)]
#[zintel = "x"]
pub struct NameValue;

#[derive(Display)]
#[zintel()]
pub struct Empty;

#[derive(Display)]
#[zintel("a", "b")]
pub struct Two;
