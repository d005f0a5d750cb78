/*
 * Checks one derive by running it and reading back what it wrote. `DeriveChecker::check` expands
 * the item; an abort or a compile error becomes a diagnostic in the source and ends the check
 * there. Otherwise `read_implementation` collects the `write!` calls of the generated code, each
 * with the pattern that binds its fields, and every call goes through `format_error`,
 * `check_arguments` and, when asked for, `check_style`, in that order. Findings land on the user's
 * text because the spans of the generated literals are looked up in the `SpanMap`; a literal
 * without a range there is skipped.
 */
#include "host/derive_check.h"

#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

#include "host/wire_peer.h"

namespace zintel::host {
namespace {

// ---------------------------------------------------------------------------
// The implementation as the derive wrote it: each `write!` with the
// bindings of the pattern it is under.

struct Written {
  // The pointers here lead into the expansion, so a `Written` must not outlive the token stream it
  // was read from.
  const Literal* format;
  std::vector<const Ident*> args;
  std::string owner;     // `S`, or `E::V` for a variant
  const Group* pattern;  // the bindings `{ a, b }` or `(_0, _1)`; null for none
};

// Searches from the end and does not look inside groups, so braces earlier in the stream, before a
// body, are not mistaken for the body.
const Group* last_brace(const TokenStream& s) {
  for (size_t i = s.size(); i-- > 0;) {
    if (s[i].is_group(Delimiter::Brace)) return s[i].group();
  }
  return nullptr;
}

// The `write!(formatter, "…", args…)` calls in `s`.
void writes(const TokenStream& s, const std::string& owner, const Group* pattern,
            std::vector<Written>& out) {
  for (size_t i = 0; i + 2 < s.size(); ++i) {
    if (!s[i].is_ident("write") || !s[i + 1].is_punct('!') ||
        !s[i + 2].is_group(Delimiter::Parenthesis)) {
      continue;
    }
    const TokenStream& call = s[i + 2].group()->stream;
    // Token 0 of the call is the formatter, 1 the comma and 2 the format string. Arguments follow
    // at 4, 6 and so on, each behind its comma: `write!(f, "…", _0, _1)` has seven tokens, and the
    // loop reads 4 and 6. An argument that is not a plain identifier is left out of `args`.
    if (call.size() < 3 || !call[2].literal()) continue;
    Written w{call[2].literal(), {}, owner, pattern};
    for (size_t k = 3; k + 1 < call.size(); k += 2) {
      if (const Ident* arg = call[k + 1].ident()) w.args.push_back(arg);
    }
    out.push_back(std::move(w));
  }
}

std::vector<Written> read_implementation(const TokenStream& expansion, const std::string& name) {
  std::vector<Written> out;
  // Goes down three levels, each time into the last braces: the outer block, the `impl` inside it
  // and the function inside that. If a level is missing the result is empty, and the caller then
  // finds no message to check.
  const Group* block = last_brace(expansion);
  const Group* impl = block ? last_brace(block->stream) : nullptr;
  const Group* fn = impl ? last_brace(impl->stream) : nullptr;
  if (!fn) return out;
  const TokenStream& body = fn->stream;
  for (size_t i = 0; i < body.size(); ++i) {
    // A `let` marks the struct form, `let Self { a, b } = …`, and a `match` the enum form, one arm
    // for each variant. The first of the two settles it. For a struct without fields the token
    // after `Self` is no group, so the pattern is null.
    if (body[i].is_ident("let")) {
      const Group* pattern =
          i + 2 < body.size() && body[i + 1].is_ident("Self") ? body[i + 2].group() : nullptr;
      writes(body, name, pattern, out);
      return out;
    }
    if (body[i].is_ident("match") && i + 2 < body.size() && body[i + 2].group()) {
      const TokenStream& arms = body[i + 2].group()->stream;
      for (size_t k = 0; k + 3 < arms.size(); ++k) {
        // `::` is two punctuation tokens, which puts the variant's name three after `Self`.
        if (!arms[k].is_ident("Self") || !arms[k + 1].is_punct(':') || !arms[k + 3].ident()) {
          continue;
        }
        const std::string owner = name + "::" + arms[k + 3].ident()->text;
        size_t at = k + 4;
        const Group* pattern = nullptr;
        // Braces can be the pattern or the arm's body. In `Self::Io { path } => { … }` the first
        // braces are followed by the `=` of `=>`, so they are the pattern. Parentheses can only be
        // a pattern, and a unit variant has `=` here and keeps the null one.
        if (at < arms.size() && !arms[at].is_group(Delimiter::Brace) && arms[at].group()) {
          pattern = arms[at++].group();
        } else if (at < arms.size() && arms[at].is_group(Delimiter::Brace) &&
                   at + 1 < arms.size() && arms[at + 1].is_punct('=')) {
          pattern = arms[at++].group();
        }
        while (at < arms.size() && !arms[at].is_group(Delimiter::Brace)) ++at;
        if (at < arms.size()) writes(arms[at].group()->stream, owner, pattern, out);
        // Moves on to the arm's body, so its tokens are not searched for further `Self::` arms.
        k = at;
      }
      return out;
    }
  }
  return out;
}

bool is_positional(const std::string& name) {
  // `_0` and `_12` are positional; `_` alone and `_a` are not.
  if (name.size() < 2 || name[0] != '_') return false;
  return std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Edits from `a` to `b`, a swap of two neighbours counting as one, as
// rustc counts them for its "similar name" help.
size_t edit_distance(const std::string& a, const std::string& b) {
  // `d[i][j]` is the distance between the first `i` letters of `a` and the first `j` of `b`. For
  // `naem` and `name` the last two letters are swapped, so `d[4][4]` is `d[2][2] + 1`, which is 1,
  // where single edits alone would need 2.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// `a`, `a` and `b`, `a`, `b` and `c`.
std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i != 0) out += i + 1 == names.size() ? " and " : ", ";
    out += "`" + names[i] + "`";
  }
  return out;
}

// The fields a pattern binds; `raw`: as written (`r#type`), else as a
// placeholder's argument names them (`type`).
std::vector<std::string> field_names(const Group* pattern, bool raw) {
  // Everything but identifiers, such as the commas, is skipped. Calls with `raw` true and false
  // give lists of the same length and order, on which `check_arguments` relies when it uses one
  // index for both.
  std::vector<std::string> out;
  if (!pattern) return out;
  for (const TokenTree& tree : pattern->stream) {
    if (const Ident* ident = tree.ident()) out.push_back(raw ? ident->to_string() : ident->text);
  }
  return out;
}

// Shows `_0` as `{0}`, the way a message refers to the field, since the underscore name exists
// only in the generated code.
std::string shown_field(const std::string& name, bool positional) {
  return positional ? "{" + name.substr(1) + "}" : name;
}

Note fields_note(const std::string& owner, const std::vector<std::string>& fields,
                 bool positional) {
  if (fields.empty()) return Note{"note", "`" + owner + "` has no fields"};
  std::vector<std::string> shown;
  for (const std::string& f : fields) shown.push_back(shown_field(f, positional));
  if (fields.size() == 1) return Note{"note", "the field of `" + owner + "` is " + listed(shown)};
  return Note{"note", "the fields of `" + owner + "` are " + listed(shown)};
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
// Counts `_` as well, and only ASCII, whatever the locale: this is the test for characters of a
// Rust path in `link_in`.
bool is_alnum(char c) { return is_upper(c) || is_lower(c) || (c >= '0' && c <= '9') || c == '_'; }

// The first word of a message when it starts upper-case and is neither an
// acronym (`HTTP`, `I/O`) nor a name (`GitHub`, `IPv6`, `X11`): every
// other letter lower-case, no digit.
std::optional<std::string> capitalised_word(const std::string& text) {
  if (text.empty() || !is_upper(text[0])) return std::nullopt;
  size_t end = 0;
  while (end < text.size() && text[end] != ' ' && text[end] != '\n') ++end;
  // The word runs to the first space or newline, so punctuation stays on it: `Failed: x` gives
  // `Failed:`. In `IPv6` the `P` already rules the word out.
  const std::string word = text.substr(0, end);
  for (size_t i = 1; i < word.size(); ++i) {
    if (is_upper(word[i]) || (word[i] >= '0' && word[i] <= '9')) return std::nullopt;
  }
  return word;
}

// A Markdown link: `[text](url)`, `[text][ref]`, or an intra-doc link
// `[Name]`, `[`path::Name`]`.
std::optional<std::string> link_in(const std::string& text) {
  for (size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
    const size_t close = text.find(']', open + 1);
    // No `]` after this `[` means none after any later one either, so the search can stop.
    if (close == std::string::npos) break;
    if (close == open + 1) continue;
    const std::string inner = text.substr(open + 1, close - open - 1);
    const bool followed =
        close + 1 < text.size() && (text[close + 1] == '(' || text[close + 1] == '[');
    std::string path = inner;
    if (path.size() > 2 && path.front() == '`' && path.back() == '`') {
      path = path.substr(1, path.size() - 2);
    }
    // Brackets with nothing after them count as a link only when they hold something like a path.
    // `[Vec]` and `[std::fmt]` do; `[0]` starts with a digit and `[not found]` has a space, so
    // they pass as ordinary text.
    bool is_path = !path.empty() && !(path[0] >= '0' && path[0] <= '9');
    for (char c : path) is_path = is_path && (is_alnum(c) || c == ':');
    if (followed || is_path) {
      size_t end = close + 1;
      if (followed) {
        const char closing = text[close + 1] == '(' ? ')' : ']';
        const size_t tail = text.find(closing, close + 2);
        // When the second part is never closed, only the first brackets are returned.
        if (tail != std::string::npos) end = tail + 1;
      }
      return text.substr(open, end - open);
    }
  }
  return std::nullopt;
}

const char kGuidelines[] =
    "error messages are lower-case and have no trailing punctuation (Rust API guidelines, "
    "C-GOOD-ERR)";
const char kVerbatimFormat[] =
    "a message with a placeholder the derive cannot read (`{}`, `{:?}`, `{ x}`) goes to "
    "`write!` as it is: name a field, `{0}` or `{name}`, and write a brace as `{{` or `}}`";
const char kVerbatim[] =
    "a doc comment is the message word for word: Markdown is not rendered; a message in "
    "`#[zintel(\"…\")]` leaves the doc comment to rustdoc";

Diagnostic at(Level level, std::string message, const SpanMap& spans, const SourceRange& range) {
  Diagnostic d;
  d.level = level;
  d.message = std::move(message);
  d.file = spans.file();
  d.has_range = true;
  d.range = range;
  return d;
}

// Reports each argument the pattern does not bind, once per name and call. A missing position is
// an error, because nothing else would supply `_1`; a missing name is only a warning, because it
// could be a constant or static that is not visible from here.
void check_arguments(const Written& w, const SourceRange& range, const SpanMap& spans,
                     std::vector<Diagnostic>& out) {
  const std::vector<std::string> fields = field_names(w.pattern, false);
  const std::vector<std::string> shown_fields = field_names(w.pattern, true);
  const bool positional_fields = w.pattern && w.pattern->delimiter == Delimiter::Parenthesis;
  std::set<std::string> seen;
  for (const Ident* arg : w.args) {
    const std::string& name = arg->text;
    if (!arg->raw && (name == "self" || name == "Self")) continue;
    if (std::find(fields.begin(), fields.end(), name) != fields.end()) continue;
    if (!seen.insert(name).second) continue;
    if (is_positional(name)) {
      Diagnostic d =
          at(Level::Error, "no field `" + name.substr(1) + "` on `" + w.owner + "`", spans, range);
      d.code = "E0425";  // rustc's: cannot find value `_1` in this scope
      d.notes.push_back(fields_note(w.owner, shown_fields, positional_fields));
      out.push_back(std::move(d));
      continue;
    }
    const std::string written = arg->to_string();
    Diagnostic d =
        at(Level::Warning, "no field `" + written + "` on `" + w.owner + "`", spans, range);
    d.notes.push_back(fields_note(w.owner, shown_fields, positional_fields));
    d.notes.push_back(Note{"note", "`{" + written + "}` compiles only if a constant or static `" +
                                       written + "` is in scope"});
    if (!positional_fields) {
      // rustc's measure of a likely typo: a third of the name's length.
      const std::string* best = nullptr;
      // The bound is one above the largest distance accepted, as the test below is strict. A name
      // of 4 letters gives 4 / 3 + 1 = 2, so one edit is allowed; 6 letters give 3 and allow two.
      // Names shorter than 3 count as 3. On a tie the field declared first stays.
      size_t best_distance = std::max<size_t>(name.size(), 3) / 3 + 1;
      for (size_t i = 0; i < fields.size(); ++i) {
        const size_t distance = edit_distance(name, fields[i]);
        if (distance < best_distance) {
          best = &shown_fields[i];
          best_distance = distance;
        }
      }
      if (best)
        d.notes.push_back(Note{"help", "a field with a similar name exists: `" + *best + "`"});
    }
    out.push_back(std::move(d));
  }
}

// What rustc says of the format string `text` given `args` arguments, as
// far as every rustc says the same: a `}` that closes nothing, a `{` that
// is never closed, and, in a message the derive left as it was (no
// arguments), placeholders that take an argument by position.
std::optional<std::string> format_error(const std::string& text, size_t args) {
  size_t positional = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        ++i;
        continue;
      }
      return std::string("invalid format string: unmatched `}` found");
    }
    if (c != '{') continue;
    if (i + 1 < text.size() && text[i + 1] == '{') {
      ++i;
      continue;
    }
    const size_t close = text.find('}', i + 1);
    if (close == std::string::npos) {
      return std::string("invalid format string: expected `}` but string was terminated");
    }
    const size_t colon = text.find(':', i + 1);
    // `find` gives `npos` when there is no colon, which is larger than `close`, so `end` is then
    // the closing brace. In `{0:>5}` it is the colon, and only `0` is looked at.
    const size_t end = colon < close ? colon : close;
    // White space, then something else, where the argument goes.
    size_t word = i + 1;
    while (word < end && (text[word] == ' ' || text[word] == '\t' || text[word] == '\n')) ++word;
    if (word != i + 1 && word < end) {
      // Takes in the UTF-8 continuation bytes, those of the form 10xxxxxx, so a character of
      // several bytes is quoted whole in the message.
      size_t length = 1;
      while (word + length < text.size() &&
             (static_cast<unsigned char>(text[word + length]) & 0xC0) == 0x80) {
        ++length;
      }
      return "invalid format string: expected `}`, found `" + text.substr(word, length) + "`";
    }
    if (word != i + 1) {
      i = close;  // `{ }`: left to rustc, whose versions read it differently
      continue;
    }
    // `all_of` is true for an empty range, so `{}` and `{:?}` count as well as `{0}`, while
    // `{name}` does not. `{} of {}` without arguments gives "2 positional arguments". The count is
    // used only when there are no arguments.
    const bool by_position = std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i + 1),
                                         text.begin() + static_cast<std::ptrdiff_t>(end),
                                         [](char d) { return d >= '0' && d <= '9'; });
    if (by_position) ++positional;
    i = close;
  }
  if (args == 0 && positional != 0) {
    return std::to_string(positional) + " positional argument" + (positional == 1 ? "" : "s") +
           " in format string, but no arguments were given";
  }
  return std::nullopt;
}

// The four lints are independent, so one message can get several warnings. The text is the value
// of the format string, with placeholders still in it.
void check_style(const std::string& text, const SourceRange& range, const SpanMap& spans,
                 std::vector<Diagnostic>& out) {
  if (std::optional<std::string> word = capitalised_word(text)) {
    Diagnostic d = at(Level::Warning, "the message starts with an upper-case letter", spans, range);
    std::string lower = *word;
    // Plain arithmetic is enough, since `capitalised_word` returns only words that start with `A`
    // to `Z`.
    lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    d.notes.push_back(Note{"note", kGuidelines});
    d.notes.push_back(Note{"help", "unless `" + *word + "` is a name, write `" + lower + "`"});
    out.push_back(std::move(d));
  }
  // Two periods at the end are taken as an ellipsis, so `wait...` passes, while `failed.` and a
  // lone `.` are reported.
  if (text.size() >= 1 && text.back() == '.' && (text.size() < 2 || text[text.size() - 2] != '.')) {
    Diagnostic d = at(Level::Warning, "the message ends with a period", spans, range);
    d.notes.push_back(Note{"note", kGuidelines});
    out.push_back(std::move(d));
  }
  if (text.find('`') != std::string::npos) {
    Diagnostic d = at(Level::Warning, "the message holds backticks, which are printed as written",
                      spans, range);
    d.notes.push_back(Note{"note", kVerbatim});
    out.push_back(std::move(d));
  }
  if (std::optional<std::string> link = link_in(text)) {
    Diagnostic d =
        at(Level::Warning, "the message holds a link, `" + *link + "`, which is printed as written",
           spans, range);
    d.notes.push_back(Note{"note", kVerbatim});
    out.push_back(std::move(d));
  }
}

// The compile error the engine makes of an abort of the derive on `item`
// with `message` when asked to place it (wire::kLocatedAborts): over the
// attribute the abort is about. Nothing when it has none.
std::optional<CompileError> located_abort(const TokenStream& item, const std::string& message) {
  try {
    // Expands the item a second time, with aborts turned into located errors. The result counts
    // only if it is a single error with the same message, so a place belonging to some other error
    // is never used. Exceptions are swallowed because the caller already has the abort to report
    // and can fall back on the derive's own range.
    std::vector<CompileError> errors =
        compile_errors(wire::expand(item, wire::kAbortsAsErrors | wire::kLocatedAborts));
    if (errors.size() == 1 && errors[0].message == message) return std::move(errors[0]);
  } catch (const wire::Panic&) {
  } catch (const std::runtime_error&) {
  }
  return std::nullopt;
}

}  // namespace

std::vector<Diagnostic> DeriveChecker::check(const DeriveSite& site, const SpanMap& spans,
                                             const std::string& text) {
  std::vector<Diagnostic> out;
  const SourceRange* display = spans.find(site.display);
  if (!display) return out;  // every token of the file has its range
  if (site.item.empty()) {
    Diagnostic d =
        at(Level::Error, "`derive` may only be applied to `struct`s, `enum`s and `union`s", spans,
           *display);
    d.code = "E0774";
    out.push_back(std::move(d));
    return out;
  }
  // Reached only with an item to expand, so a misplaced `derive` is reported above but not
  // counted.
  ++derives_;
  const TokenStream item = strip_derive_attributes(site.item);
  TokenStream expansion;
  try {
    expansion = wire::expand(item);
  } catch (const wire::Panic& panic) {
    std::optional<SourceRange> range;
    if (std::optional<CompileError> located = located_abort(item, panic.message)) {
      range = error_range(*located, spans, text, site.last);
    }
    Diagnostic d = at(Level::Error, panic.message, spans, range ? *range : *display);
    d.notes.push_back(Note{"note",
                           "the derive stops here: rustc reports \"proc-macro derive "
                           "panicked\" at `Display`, with this message"});
    out.push_back(std::move(d));
    return out;
  } catch (const std::runtime_error& e) {
    out.push_back(at(Level::Error, std::string("the derive failed: ") + e.what(), spans, *display));
    return out;
  }

  const std::vector<CompileError> errors = compile_errors(expansion);
  for (const CompileError& error : errors) {
    std::optional<SourceRange> range = error_range(error, spans, text, site.last);
    out.push_back(at(Level::Error, error.message, spans, range ? *range : *display));
  }
  // Once the expansion carries errors of its own, its `write!` calls are not read, so one cause
  // does not lead to further findings.
  if (!errors.empty()) return out;

  std::set<uint32_t> styled;  // an enum's own message is written in every arm
  for (const Written& w : read_implementation(expansion, site.name)) {
    const Span span = w.format->span;
    const SourceRange* range = spans.find(span.is_located() ? span.location() : span);
    if (!range) continue;  // the derive's own text, as the `": "` after an enum's message
    if (std::optional<std::string> value = string_value(w.format->text)) {
      // A format string that fails here skips both the argument and the style checks. A literal
      // with no string value skips only the format check, and its arguments are still compared
      // with the fields.
      if (std::optional<std::string> error = format_error(*value, w.args.size())) {
        // rustc reads no argument of a format string it cannot read.
        Diagnostic d = at(Level::Error, *error, spans, *range);
        if (w.args.empty()) {
          d.notes.push_back(Note{"note", kVerbatimFormat});
        }
        out.push_back(std::move(d));
        continue;
      }
    }
    check_arguments(w, *range, spans, out);
    // Arguments are checked in every arm, since each variant has its own fields, but style belongs
    // to the text. With three variants that share one enum message, the arguments are checked
    // three times and the style once, because all three literals have the same `input_index`.
    if (!style_ || !styled.insert(span.input_index()).second) continue;
    if (std::optional<std::string> value = string_value(w.format->text)) {
      check_style(*value, *range, spans, out);
    }
  }
  return out;
}

}  // namespace zintel::host
