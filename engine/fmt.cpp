#include "fmt.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/literal.h"
#include "platform/unicode.h"

namespace zintel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the identifier character at `text[at]`, or 0: `_` or
// XID_Start first, XID_Continue after.
size_t ident_char(std::string_view text, size_t at, bool first) {
  if (at >= text.size()) return 0;
  size_t len;
  uint32_t code = decode_utf8(text, at, len);
  bool ok = first ? code == '_' || is_xid_start(code) : is_xid_continue(code);
  return ok ? len : 0;
}

// The length of the identifier at `text[at]`, or 0.
size_t ident_length(std::string_view text, size_t at) {
  size_t n = ident_char(text, at, true);
  if (n == 0) return 0;
  while (size_t len = ident_char(text, at + n, false)) n += len;
  return n;
}

// Whether `text[at]` starts a raw identifier, `r#` and an identifier.
bool raw_ident_at(std::string_view text, size_t at) {
  return at + 2 < text.size() && text[at] == 'r' && text[at + 1] == '#' &&
         ident_char(text, at + 2, true) != 0;
}

// Moves `at` past the ASCII digits there; whether there were any.
bool skip_digits(std::string_view text, size_t& at) {
  size_t start = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  return at != start;
}

// The identifier at the front of `rest` (which starts with an identifier
// character); `rest` is left after it.
std::string take_ident(std::string_view& rest) {
  size_t n = ident_length(rest, 0);
  std::string name(rest.data(), n);
  rest.remove_prefix(n);
  return name;
}

// `_` and the digits at the front of `rest` (which starts with a digit),
// leading zeros kept: `{007}` names `_007`.
std::string take_int(std::string_view& rest) {
  size_t n = 0;
  skip_digits(rest, n);
  std::string name = "_";
  name.append(rest.data(), n);
  rest.remove_prefix(n);
  return name;
}

// The words that can only name a field as a raw identifier: the keywords,
// `true` and `false`, and `gen`, reserved from the 2024 edition on (`r#gen`
// names the same field in every edition). Left out are those that cannot be
// raw (`self`, `Self`, `super`, `crate`, `_`), written as they are, as ever.
bool needs_raw(std::string_view name) {
  return name == "gen" || name == "true" || name == "false" ||
         (is_keyword(name) && can_be_raw(name));
}

// ---------------------------------------------------------------------------
// The placeholders as the compiler reads them, far enough to tell the
// argument of each and whether it is formatted with `Display`:
//
//   placeholder := "{" argument? white_space* (":" format_spec)? white_space* "}"
//   format_spec := (fill? align)? sign? "#"? "0"? count? ("." ("*" | count?))? type
//   count       := integer "$"? | identifier "$"
//   type        := "" | "?" | "x?" | "X?" | identifier
//
// The argument is read as the rewrite reads it (digits, or an identifier,
// raw or not). `Display` is the empty type. The white space before `:` is
// read as rustc reads it now (rustc 1.63 refuses it).

bool is_align(char c) { return c == '<' || c == '^' || c == '>'; }

bool eat(std::string_view text, size_t& at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

void skip_white_space(std::string_view text, size_t& at) {
  while (at < text.size()) {
    size_t len;
    if (!is_white_space(decode_utf8(text, at, len))) return;
    at += len;
  }
}

// count: an identifier not followed by `$` is no count, and is left to be
// read as the type (`{:.x}` is hexadecimal with no precision).
void skip_count(std::string_view text, size_t& at) {
  if (skip_digits(text, at)) {
    eat(text, at, '$');
    return;
  }
  size_t n = ident_length(text, at);
  if (n != 0 && at + n < text.size() && text[at + n] == '$') at += n + 1;
}

// format_spec, from after the `:`: whether its type is `Display`'s.
bool skip_format_spec(std::string_view text, size_t& at) {
  if (at < text.size()) {
    size_t fill;
    decode_utf8(text, at, fill);
    if (at + fill < text.size() && is_align(text[at + fill])) {
      at += fill + 1;
    } else if (is_align(text[at])) {
      ++at;
    }
  }
  if (!eat(text, at, '+')) eat(text, at, '-');
  eat(text, at, '#');
  // `0$` is a width, the first argument; otherwise `0` pads with zeros.
  if (!(eat(text, at, '0') && eat(text, at, '$'))) skip_count(text, at);
  if (eat(text, at, '.') && !eat(text, at, '*')) skip_count(text, at);
  if (eat(text, at, 'x') || eat(text, at, 'X')) {
    eat(text, at, '?');
    return false;
  }
  if (eat(text, at, '?')) return false;
  size_t type = ident_length(text, at);
  at += type;
  return type == 0;
}

// The first placeholder in `text` whose argument is `self`, or `Self` when
// `unit_struct`, formatted with `Display`; empty when there is none, or when
// the compiler cannot read the text, which it then refuses itself.
std::string_view display_of_self(std::string_view text, bool unit_struct) {
  std::string_view found;
  size_t at = 0;
  while (at < text.size()) {
    char c = text[at++];
    if (c == '}') {
      if (!eat(text, at, '}')) return {};
      continue;
    }
    if (c != '{' || eat(text, at, '{')) continue;
    const size_t start = at - 1;
    std::string_view name;
    if (raw_ident_at(text, at)) {
      at += 2 + ident_length(text, at + 2);  // raw: never `self` or `Self`
    } else if (!skip_digits(text, at)) {
      name = text.substr(at, ident_length(text, at));
      at += name.size();
    }
    skip_white_space(text, at);
    bool display = true;
    if (eat(text, at, ':')) display = skip_format_spec(text, at);
    skip_white_space(text, at);
    if (!eat(text, at, '}')) return {};
    if (found.empty() && display && (name == "self" || (unit_struct && name == "Self"))) {
      found = text.substr(start, at - start);
    }
  }
  return found;
}

Error display_of_self_error(std::string_view placeholder, Span span) {
  std::string text = "`";
  text.append(placeholder.data(), placeholder.size());
  text += "` formats `";
  text.append(placeholder.data() + 1, 4);  // `self` or `Self`, right after the brace
  text +=
      "` with `Display`, so this implementation would call itself forever; name a field "
      "instead, or use another trait such as `{self:?}`";
  return Error::at(span, std::move(text));
}

// The rewritten record of a format string whose value is `value`, or
// false when the text has a placeholder it cannot rewrite.
bool rewrite(std::string_view value, Span span, Display& record) {
  std::string_view rest = value;
  std::string out;
  out.reserve(rest.size());
  TokenBuilder args(span);

  for (;;) {
    size_t brace = rest.find('{');
    if (brace == std::string_view::npos) {
      out.append(rest.data(), rest.size());
      break;
    }
    out.append(rest.data(), brace + 1);
    rest.remove_prefix(brace + 1);
    if (rest.empty()) return false;
    if (rest[0] == '{') {  // `{{` is an escaped brace
      out += '{';
      rest.remove_prefix(1);
      continue;
    }
    std::string name;
    bool raw = false;
    if (is_digit(rest[0])) {
      name = take_int(rest);
    } else if (raw_ident_at(rest, 0)) {
      // `{r#type}`: the raw identifier, bound as written. One that cannot
      // be raw (`{r#self}`) is left for the compiler to refuse.
      rest.remove_prefix(2);
      name = take_ident(rest);
      if (!can_be_raw(name)) return false;
      raw = true;
    } else if (ident_char(rest, 0, true)) {
      name = take_ident(rest);
      raw = needs_raw(name);
    } else {
      return false;
    }
    if (rest.empty()) return false;
    args.punct(',').append(Ident(std::move(name), span, raw));
  }

  record.fmt = Literal::string(out, span);
  record.args = args.take();
  return true;
}

}  // namespace

Result<Display> expand_shorthand(Display record, bool unit_struct) {
  std::optional<std::string> value = string_literal_value(record.fmt.text);
  if (!value) return record;  // not a string literal: nothing to rewrite
  std::string_view placeholder = display_of_self(*value, unit_struct);
  if (!placeholder.empty()) return display_of_self_error(placeholder, record.fmt.span);
  rewrite(*value, record.fmt.span, record);
  return record;
}

Result<Display> shorthand(std::string_view value, Span span, bool unit_struct) {
  std::string_view placeholder = display_of_self(value, unit_struct);
  if (!placeholder.empty()) return display_of_self_error(placeholder, span);
  Display record;
  if (!rewrite(value, span, record)) record.fmt = Literal::string(value, span);
  return record;
}

}  // namespace zintel
