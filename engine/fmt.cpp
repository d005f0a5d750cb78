#include "fmt.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/literal.h"

namespace zintel {
namespace {

bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ident_rest(char c) { return is_ident_start(c) || is_digit(c); }

// The identifier at the front of `rest` (which starts with an identifier
// character); `rest` is left after it.
std::string take_ident(std::string_view& rest) {
  size_t n = 0;
  while (n < rest.size() && is_ident_rest(rest[n])) ++n;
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
    if (is_digit(rest.front())) {
      name = take_int(rest);
    } else if (is_ident_start(rest.front())) {
      name = take_ident(rest);
    } else {
      return;
    }
    if (rest.empty()) return;
    args.punct(',').ident(name);
  }

  record.fmt = Literal::string(out, span);
  record.args = args.take();
}

}  // namespace zintel
