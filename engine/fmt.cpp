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

// The identifier at the front of `rest` (which starts with an identifier
// character); `rest` is left after it.
std::string take_ident(std::string_view& rest) {
  size_t n = ident_char(rest, 0, true);
  while (size_t len = ident_char(rest, n, false)) n += len;
  std::string name(rest.data(), n);
  rest.remove_prefix(n);
  return name;
}

// `_` and the digits at the front of `rest` (which starts with a digit),
// leading zeros kept: `{007}` names `_007`.
std::string take_int(std::string_view& rest) {
  size_t n = 0;
  while (n < rest.size() && is_digit(rest[n])) ++n;
  std::string name = "_";
  name.append(rest.data(), n);
  rest.remove_prefix(n);
  return name;
}

// The words that can only name a field as a raw identifier: the keywords,
// and `gen`, reserved from the 2024 edition on (`r#gen` names the same field
// in every edition). Left out are those that cannot be raw (`self`, `Self`,
// `super`, `crate`, `_`, written as they are, as ever) and `true` and
// `false`, which a message has always been able to print.
bool needs_raw(std::string_view name) {
  return name == "gen" || (is_keyword(name) && can_be_raw(name));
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
    } else if (rest[0] == 'r' && rest.size() > 2 && rest[1] == '#' && ident_char(rest, 2, true)) {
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

void expand_shorthand(Display& record) {
  std::optional<std::string> value = string_literal_value(record.fmt.text);
  if (!value) return;  // not a string literal: nothing to rewrite
  rewrite(*value, record.fmt.span, record);
}

Display shorthand(std::string_view value, Span span) {
  Display record;
  if (!rewrite(value, span, record)) record.fmt = Literal::string(value, span);
  return record;
}

}  // namespace zintel
