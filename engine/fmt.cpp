#include "fmt.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/literal.h"
#include "platform/unicode.h"

namespace zintel {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the identifier character at the front of `rest`, or 0:
// `_` or XID_Start first, XID_Continue after.
size_t ident_char(std::string_view rest, bool first) {
  if (rest.empty()) return 0;
  size_t len;
  uint32_t code = decode_utf8(rest, 0, len);
  bool ok = first ? code == '_' || is_xid_start(code) : is_xid_continue(code);
  return ok ? len : 0;
}

// The identifier at the front of `rest` (which starts with an identifier
// character); `rest` is left after it.
std::string take_ident(std::string_view& rest) {
  size_t n = ident_char(rest, true);
  while (size_t len = ident_char(rest.substr(n), false)) n += len;
  std::string name(rest.substr(0, n));
  rest.remove_prefix(n);
  return name;
}

// `_` and the digits at the front of `rest` (which starts with a digit),
// leading zeros kept: `{007}` names `_007`.
std::string take_int(std::string_view& rest) {
  size_t n = 0;
  while (n < rest.size() && is_digit(rest[n])) ++n;
  std::string name = "_" + std::string(rest.substr(0, n));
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

}  // namespace

void expand_shorthand(Display& record) {
  std::optional<std::string> value = string_literal_value(record.fmt.text);
  if (!value) return;  // not a string literal: nothing to rewrite
  const Span span = record.fmt.span;
  std::string_view rest = *value;
  std::string out;
  TokenBuilder args(span);

  for (;;) {
    size_t brace = rest.find('{');
    if (brace == std::string_view::npos) {
      out.append(rest);
      break;
    }
    out.append(rest.substr(0, brace + 1));
    rest.remove_prefix(brace + 1);
    if (!rest.empty() && rest.front() == '{') {  // `{{` is an escaped brace
      out += '{';
      rest.remove_prefix(1);
      continue;
    }
    if (rest.empty()) return;
    std::string name;
    bool raw = false;
    if (is_digit(rest.front())) {
      name = take_int(rest);
    } else if (rest.substr(0, 2) == "r#" && ident_char(rest.substr(2), true)) {
      // `{r#type}`: the raw identifier, bound as written. One that cannot
      // be raw (`{r#self}`) is left for the compiler to refuse.
      rest.remove_prefix(2);
      name = take_ident(rest);
      if (!can_be_raw(name)) return;
      raw = true;
    } else if (ident_char(rest, true)) {
      name = take_ident(rest);
      raw = needs_raw(name);
    } else {
      return;
    }
    if (rest.empty()) return;
    args.punct(',').append(Ident(name, span, raw));
  }

  record.fmt = Literal::string(out, span);
  record.args = args.take();
}

}  // namespace zintel
