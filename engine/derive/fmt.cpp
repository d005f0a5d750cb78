// Placeholders: `{x:?} and {0}` becomes `{:?} and {}` with the arguments
// `x` and `_0`, and a placeholder that formats the value itself with
// `Display` is refused. One pass over the message does both: the rewrite
// and the compiler's reading see the same placeholders, as long as the
// compiler can read the text at all.
#include <cstring>

#include "derive/model.h"
#include "front/lex.h"

namespace zintel {
namespace {

// The length of the identifier character at `text[at]`, or 0: `_` or
// XID_Start first, XID_Continue after.
uint32_t ident_char(Str text, uint32_t at, bool first) {
  if (at >= text.size) return 0;
  const char c = text.data[at];
  if (static_cast<unsigned char>(c) < 0x80) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return letter || (!first && c >= '0' && c <= '9') ? 1 : 0;
  }
  uint32_t len;
  uint32_t code = decode_utf8(text, at, len);
  bool ok = first ? code == '_' || is_xid_start(code) : is_xid_continue(code);
  return ok ? len : 0;
}

// The length of the identifier at `text[at]`, or 0.
uint32_t ident_length(Str text, uint32_t at) {
  uint32_t n = ident_char(text, at, true);
  if (n == 0) return 0;
  while (uint32_t len = ident_char(text, at + n, false)) n += len;
  return n;
}

uint32_t digits_at(Str text, uint32_t at) {
  uint32_t n = 0;
  while (at + n < text.size && text.data[at + n] >= '0' && text.data[at + n] <= '9') ++n;
  return n;
}

bool eat(Str text, uint32_t& at, char c) {
  if (at >= text.size || text.data[at] != c) return false;
  ++at;
  return true;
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

void skip_white_space(Str text, uint32_t& at) {
  while (at < text.size) {
    const char c = text.data[at];
    if (static_cast<unsigned char>(c) < 0x80) {
      if (c != ' ' && (c < 0x09 || c > 0x0D)) return;
      ++at;
      continue;
    }
    uint32_t len;
    if (!is_white_space(decode_utf8(text, at, len))) return;
    at += len;
  }
}

// count: an identifier not followed by `$` is no count, and is left to be
// read as the type (`{:.x}` is hexadecimal with no precision).
void skip_count(Str text, uint32_t& at) {
  if (uint32_t n = digits_at(text, at)) {
    at += n;
    eat(text, at, '$');
    return;
  }
  uint32_t n = ident_length(text, at);
  if (n != 0 && at + n < text.size && text.data[at + n] == '$') at += n + 1;
}

// format_spec, from after the `:`: whether its type is `Display`'s.
// `brace_fill` is set when the fill is a `{`, which the rewrite, looking
// only for braces, takes for a placeholder that it cannot read.
bool skip_format_spec(Str text, uint32_t& at, bool& brace_fill) {
  if (at < text.size) {
    uint32_t fill;
    decode_utf8(text, at, fill);
    if (at + fill < text.size && is_align(text.data[at + fill])) {
      brace_fill = text.data[at] == '{';
      at += fill + 1;
    } else if (is_align(text.data[at])) {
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
  uint32_t type = ident_length(text, at);
  at += type;
  return type == 0;
}

// The rewrite of one message in the making: the placeholders' names, cut
// out of the text, become the arguments.
struct Rewrite {
  bool ok;
  Vec<Arg> args;
};

// The argument of the placeholder whose `{` is just before `at`, as the
// rewrite takes it: `at` moves past it, and `name` is what it names (empty
// for a number, which is the compiler's own: `self` is never one). A
// placeholder the rewrite cannot read ends the rewrite.
bool take_argument(Str text, uint32_t& at, Str& name, Rewrite& rewrite, Arena& arena) {
  const uint32_t begin = at;
  Arg arg{};
  name = Str{"", 0};
  if (at == text.size) {
    rewrite.ok = false;  // a trailing `{`
    return true;
  }
  if (at + 2 < text.size && text.data[at] == 'r' && text.data[at + 1] == '#' &&
      ident_char(text, at + 2, true) != 0) {
    // `{r#type}`: the raw identifier, bound as written. One that cannot
    // be raw (`{r#self}`) is left for the compiler to refuse.
    arg.name = Str{text.data + at + 2, ident_length(text, at + 2)};
    arg.raw = true;
    at += 2 + arg.name.size;
    if (!can_be_raw(arg.name)) rewrite.ok = false;
  } else if (uint32_t n = digits_at(text, at)) {
    // `{007}` names `_007`: the leading zeros stay.
    if (rewrite.ok) {
      char* digits = arena.alloc<char>(n + 1);
      if (digits == nullptr) return false;
      digits[0] = '_';
      std::memcpy(digits + 1, text.data + at, n);
      arg.name = Str{digits, n + 1};
    }
    at += n;
  } else if (uint32_t n = ident_length(text, at)) {
    name = Str{text.data + at, n};
    arg.name = name;
    // The words that can only name a field as a raw identifier: the
    // keywords, `true` and `false`, and `gen`, reserved from the 2024
    // edition on (`r#gen` names the same field in every edition). Left out
    // are those that cannot be raw (`self`, `Self`, `super`, `crate`, `_`),
    // written as they are, as ever.
    arg.raw = name == "gen" || name == "true" || name == "false" ||
              (is_keyword(name) && can_be_raw(name));
    at += n;
  } else {
    rewrite.ok = false;  // `{}`, `{:?}`, `{ x}`
  }
  if (!rewrite.ok) return true;
  if (at == text.size) {
    rewrite.ok = false;
    return true;
  }
  arg.cut = Range{begin, at};
  Arg* slot = rewrite.args.add(arena);
  if (slot == nullptr) return false;
  *slot = arg;
  return true;
}

ZINTEL_COLD bool display_of_self(Str placeholder, Span span, Arena& arena, Failure& fail) {
  Str parts[5] = {
      Str{"`", 1},
      placeholder,
      str("` formats `"),
      Str{placeholder.data + 1, 4},  // `self` or `Self`, right after the brace
      str("` with `Display`, so this implementation would call itself forever; name a field "
          "instead, or use another trait such as `{self:?}`"),
  };
  Str text = arena.concat(parts, 5);
  if (text.data == nullptr) return fail_internal(fail, str("out of memory"));
  return fail_error(fail, span, span, text);
}

}  // namespace

bool read_format(Str text, bool unit_struct, Span span, Arena& arena, Message& out, bool& rewritten,
                 Failure& fail) {
  out = Message{span, kNone, text, nullptr, 0};
  rewritten = false;
  Rewrite rewrite{true, {}};
  Str found{"", 0};  // the first placeholder that displays the value itself
  // Whether the compiler can still read the text. Once it cannot, only the
  // rewrite goes on, and it sees braces alone.
  bool readable = true;
  uint32_t at = 0;
  while (at < text.size && (readable || rewrite.ok)) {
    // Most of a message is text between braces: memchr skips it, to the
    // next `{` and to a `}` before that.
    const char* p = text.data + at;
    const auto* open = static_cast<const char*>(std::memchr(p, '{', text.size - at));
    const char* end = open != nullptr ? open : text.data + text.size;
    const auto* close = static_cast<const char*>(std::memchr(p, '}', end - p));
    p = close != nullptr ? close : open;
    if (p == nullptr) break;
    at = static_cast<uint32_t>(p - text.data) + 1;
    char c = *p;
    if (c == '}') {
      if (readable && !eat(text, at, '}')) readable = false;
      continue;
    }
    if (eat(text, at, '{')) continue;  // `{{` is an escaped brace
    const uint32_t start = at - 1;
    Str name;
    if (!take_argument(text, at, name, rewrite, arena)) {
      return fail_internal(fail, str("out of memory"));
    }
    if (!readable) continue;
    bool display = true;
    // Most placeholders close right after their argument.
    if (!eat(text, at, '}')) {
      skip_white_space(text, at);
      bool brace_fill = false;
      if (eat(text, at, ':')) display = skip_format_spec(text, at, brace_fill);
      if (brace_fill) rewrite.ok = false;
      skip_white_space(text, at);
      if (!eat(text, at, '}')) {
        readable = false;
        continue;
      }
    }
    if (found.empty() && display && (name == "self" || (unit_struct && name == "Self"))) {
      found = Str{text.data + start, at - start};
    }
  }
  // Text the compiler refuses has no placeholder of `self` to report: the
  // compiler reports the text itself.
  if (readable && !found.empty()) return display_of_self(found, span, arena, fail);
  if (!rewrite.ok) return true;
  rewritten = true;

  // The text less the names: one copy, or none when there is none.
  const Vec<Arg>& args = rewrite.args;
  if (!args.empty()) {
    char* to = arena.alloc<char>(text.size);
    if (to == nullptr) return fail_internal(fail, str("out of memory"));
    uint32_t from = 0;
    uint32_t size = 0;
    for (const Arg& arg : args) {
      std::memcpy(to + size, text.data + from, arg.cut.begin - from);
      size += arg.cut.begin - from;
      from = arg.cut.end;
    }
    std::memcpy(to + size, text.data + from, text.size - from);
    size += text.size - from;
    out.text = Str{to, size};
  }
  out.args = args.data;
  out.arg_count = args.size;
  return true;
}

}  // namespace zintel
