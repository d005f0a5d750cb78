//! rustc's JSON diagnostics in the listing form the fixtures' expected files
//! hold: `LINE:COL: LEVEL: MESSAGE` (the start of the primary span, with its
//! file when that is not the fixture), then each child as `  = LEVEL: MESSAGE`.
//! The closing "aborting due to …" and warning-count lines are left out.

use std::path::Path;

/// Appends one diagnostic in the listing form (nothing for the summary
/// lines at the end).
pub fn render(d: &Json, fixture: &Path, out: &mut String) {
    let message = d.get("message").and_then(Json::as_str).unwrap_or("");
    let level = d.get("level").and_then(Json::as_str).unwrap_or("?");
    if level == "failure-note"
        || message.starts_with("aborting due to")
        || is_warning_count(message)
    {
        return;
    }
    let primary = d.get("spans").and_then(Json::as_array).and_then(|spans| {
        spans
            .iter()
            .find(|s| s.get("is_primary").and_then(Json::as_bool) == Some(true))
    });
    if let Some(span) = primary {
        let file = span.get("file_name").and_then(Json::as_str).unwrap_or("?");
        let line = span
            .get("line_start")
            .and_then(Json::as_number)
            .unwrap_or(0.0);
        let column = span
            .get("column_start")
            .and_then(Json::as_number)
            .unwrap_or(0.0);
        if Path::new(file) != fixture {
            out.push_str(&format!("{}:", file));
        }
        out.push_str(&format!("{}:{}: ", line, column));
    }
    out.push_str(&format!("{}: {}\n", level, indent_continuation(message)));
    for child in d.get("children").and_then(Json::as_array).unwrap_or(&[]) {
        let message = child.get("message").and_then(Json::as_str).unwrap_or("");
        let level = child.get("level").and_then(Json::as_str).unwrap_or("?");
        out.push_str(&format!(
            "  = {}: {}\n",
            level,
            indent_continuation(message)
        ));
    }
}

fn is_warning_count(message: &str) -> bool {
    let words: Vec<&str> = message.split(' ').collect();
    matches!(words.as_slice(), [n, "warning" | "warnings", "emitted"] if n.parse::<u32>().is_ok())
}

fn indent_continuation(message: &str) -> String {
    message.replace('\n', "\n    ")
}

pub fn normalise(text: &str) -> String {
    let mut out = String::new();
    for line in text.lines() {
        out.push_str(line.trim_end());
        out.push('\n');
    }
    out
}

/// Line diff by longest common subsequence; enough for short listings.
pub fn diff(expected: &str, actual: &str) -> String {
    let a: Vec<&str> = expected.lines().collect();
    let b: Vec<&str> = actual.lines().collect();
    let mut lcs = vec![vec![0usize; b.len() + 1]; a.len() + 1];
    for i in (0..a.len()).rev() {
        for j in (0..b.len()).rev() {
            lcs[i][j] = if a[i] == b[j] {
                lcs[i + 1][j + 1] + 1
            } else {
                lcs[i + 1][j].max(lcs[i][j + 1])
            };
        }
    }
    let (mut i, mut j, mut out) = (0, 0, String::new());
    while i < a.len() || j < b.len() {
        if i < a.len() && j < b.len() && a[i] == b[j] {
            out.push_str(&format!("  {}\n", a[i]));
            i += 1;
            j += 1;
        } else if i < a.len() && (j == b.len() || lcs[i + 1][j] >= lcs[i][j + 1]) {
            out.push_str(&format!("- {}\n", a[i]));
            i += 1;
        } else {
            out.push_str(&format!("+ {}\n", b[j]));
            j += 1;
        }
    }
    out
}

/// Just enough JSON for rustc's diagnostics.
#[derive(Debug)]
pub enum Json {
    Null,
    Bool(bool),
    Number(f64),
    String(String),
    Array(Vec<Json>),
    Object(Vec<(String, Json)>),
}

impl Json {
    pub fn parse(text: &str) -> Option<Json> {
        let mut parser = JsonParser {
            chars: text.chars().collect(),
            pos: 0,
        };
        let value = parser.value()?;
        parser.skip_ws();
        if parser.pos == parser.chars.len() {
            Some(value)
        } else {
            None
        }
    }

    pub fn get(&self, key: &str) -> Option<&Json> {
        match self {
            Json::Object(fields) => fields.iter().find(|(k, _)| k == key).map(|(_, v)| v),
            _ => None,
        }
    }

    pub fn as_str(&self) -> Option<&str> {
        match self {
            Json::String(s) => Some(s),
            _ => None,
        }
    }

    pub fn as_bool(&self) -> Option<bool> {
        match self {
            Json::Bool(b) => Some(*b),
            _ => None,
        }
    }

    pub fn as_number(&self) -> Option<f64> {
        match self {
            Json::Number(n) => Some(*n),
            _ => None,
        }
    }

    pub fn as_array(&self) -> Option<&[Json]> {
        match self {
            Json::Array(items) => Some(items),
            _ => None,
        }
    }
}

struct JsonParser {
    chars: Vec<char>,
    pos: usize,
}

impl JsonParser {
    fn skip_ws(&mut self) {
        while self
            .chars
            .get(self.pos)
            .map_or(false, |c| c.is_whitespace())
        {
            self.pos += 1;
        }
    }

    fn eat(&mut self, c: char) -> bool {
        self.skip_ws();
        if self.chars.get(self.pos) == Some(&c) {
            self.pos += 1;
            true
        } else {
            false
        }
    }

    fn keyword(&mut self, word: &str, value: Json) -> Option<Json> {
        let end = self.pos + word.len();
        if end <= self.chars.len() && self.chars[self.pos..end].iter().copied().eq(word.chars()) {
            self.pos = end;
            Some(value)
        } else {
            None
        }
    }

    fn value(&mut self) -> Option<Json> {
        self.skip_ws();
        match *self.chars.get(self.pos)? {
            '{' => {
                self.pos += 1;
                let mut fields = Vec::new();
                if self.eat('}') {
                    return Some(Json::Object(fields));
                }
                loop {
                    self.skip_ws();
                    let key = self.string()?;
                    if !self.eat(':') {
                        return None;
                    }
                    fields.push((key, self.value()?));
                    if self.eat('}') {
                        return Some(Json::Object(fields));
                    }
                    if !self.eat(',') {
                        return None;
                    }
                }
            }
            '[' => {
                self.pos += 1;
                let mut items = Vec::new();
                if self.eat(']') {
                    return Some(Json::Array(items));
                }
                loop {
                    items.push(self.value()?);
                    if self.eat(']') {
                        return Some(Json::Array(items));
                    }
                    if !self.eat(',') {
                        return None;
                    }
                }
            }
            '"' => self.string().map(Json::String),
            't' => self.keyword("true", Json::Bool(true)),
            'f' => self.keyword("false", Json::Bool(false)),
            'n' => self.keyword("null", Json::Null),
            _ => {
                let start = self.pos;
                while self
                    .chars
                    .get(self.pos)
                    .map_or(false, |c| "+-0123456789.eE".contains(*c))
                {
                    self.pos += 1;
                }
                let text: String = self.chars[start..self.pos].iter().collect();
                text.parse().ok().map(Json::Number)
            }
        }
    }

    fn hex4(&mut self) -> Option<u32> {
        let end = self.pos + 4;
        if end > self.chars.len() {
            return None;
        }
        let text: String = self.chars[self.pos..end].iter().collect();
        self.pos = end;
        u32::from_str_radix(&text, 16).ok()
    }

    fn string(&mut self) -> Option<String> {
        if self.chars.get(self.pos) != Some(&'"') {
            return None;
        }
        self.pos += 1;
        let mut out = String::new();
        loop {
            let c = *self.chars.get(self.pos)?;
            self.pos += 1;
            match c {
                '"' => return Some(out),
                '\\' => {
                    let e = *self.chars.get(self.pos)?;
                    self.pos += 1;
                    match e {
                        '"' | '\\' | '/' => out.push(e),
                        'b' => out.push('\u{8}'),
                        'f' => out.push('\u{c}'),
                        'n' => out.push('\n'),
                        'r' => out.push('\r'),
                        't' => out.push('\t'),
                        'u' => {
                            let mut code = self.hex4()?;
                            if (0xD800..0xDC00).contains(&code) {
                                // A surrogate pair: `\uD83D\uDE00`.
                                if self.chars.get(self.pos) != Some(&'\\')
                                    || self.chars.get(self.pos + 1) != Some(&'u')
                                {
                                    return None;
                                }
                                self.pos += 2;
                                let low = self.hex4()?;
                                if !(0xDC00..0xE000).contains(&low) {
                                    return None;
                                }
                                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                            }
                            out.push(char::from_u32(code)?);
                        }
                        _ => return None,
                    }
                }
                c => out.push(c),
            }
        }
    }
}
