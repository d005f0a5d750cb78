#include "host/pretty.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "front/lex.h"
#include "host/token_shapes.h"

namespace zintel::host {
namespace {

constexpr size_t kMaxWidth = 100;       // rustfmt's max_width
constexpr size_t kCallWidth = 60;       // fn_call_width: the arguments of a call
constexpr size_t kStructPatWidth = 18;  // struct_lit_width: a struct pattern's fields

// Columns taken by `text`: one per character.
size_t width(std::string_view text) {
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

zintel::Str word_str(std::string_view s) {
  return zintel::Str{s.data(), static_cast<uint32_t>(s.size())};
}

// The words rustfmt lays out as keywords: the strict ones, and `union`.
bool is_keyword(std::string_view w) {
  return zintel::is_strict_keyword(word_str(w)) || w == "union";
}

// Keywords that are also path segments: `Self::A`, `crate::x`.
bool is_path_keyword(std::string_view w) { return zintel::is_path_keyword(word_str(w)); }

// Operators written with a space on both sides.
bool is_spaced_op(std::string_view op) {
  static constexpr std::string_view kOps[] = {
      "=",  "->", "=>", "+",  "==", "!=", "<=", ">=", "||", "+=", "-=",
      "*=", "/=", "%=", "^=", "&=", "|=", "|",  "-",  "/",  "%",  "^"};
  for (std::string_view k : kOps) {
    if (op == k) return true;
  }
  return false;
}

// One unit of spacing: a word, a literal, a lifetime, an operator of one or
// more characters, an attribute or a group.
struct Piece {
  enum class Kind { Word, Literal, Op, Attr, Group } kind = Kind::Word;
  std::string text;  // all but groups; of an attribute, the `#` or `#!` before its brackets
  const Group* group = nullptr;  // of a group, or an attribute's brackets
  bool keyword = false;
  bool spaced_closer = false;  // a `>` that closes `impl<…>` or `for<…>`
};

// The operator that starts at `s[i]`, as many characters as belong to it.
std::string op_at(const TokenStream& s, size_t i, size_t e) {
  const char c = s[i].punct()->ch;
  const char next = i + 1 < e && is_joint(s[i]) && s[i + 1].punct() ? s[i + 1].punct()->ch : 0;
  std::string op(1, c);
  if (next == 0) return op;
  const std::string two{c, next};
  if (two == "..") {
    const char third =
        i + 2 < e && is_joint(s[i + 1]) && s[i + 2].punct() ? s[i + 2].punct()->ch : 0;
    if (third == '.' || third == '=') return two + third;
    return two;
  }
  static constexpr std::string_view kTwo[] = {"::", "->", "=>", "==", "!=", "<=", ">=", "&&", "||",
                                              "+=", "-=", "*=", "/=", "%=", "^=", "&=", "|="};
  for (std::string_view k : kTwo) {
    if (two == k) return two;
  }
  return op;
}

std::vector<Piece> pieces(const TokenStream& s, size_t b, size_t e) {
  std::vector<Piece> out;
  std::vector<bool> angles;  // open `<`: whether its `>` is followed by a space
  for (size_t i = b; i < e; ++i) {
    Piece p;
    const TokenTree& t = s[i];
    if (const Ident* ident = t.ident()) {
      p.text = ident->to_string();
      p.keyword = !ident->raw && is_keyword(ident->text);
    } else if (const Literal* literal = t.literal()) {
      p.kind = Piece::Kind::Literal;
      p.text = literal->text;
    } else if (const Group* group = t.group()) {
      p.kind = Piece::Kind::Group;
      p.group = group;
    } else if (t.is_punct('#') && i + 1 < e && t.punct()->spacing == Spacing::Alone &&
               s[i + 1].is_group(Delimiter::Bracket)) {
      p.kind = Piece::Kind::Attr;
      p.text = "#";
      p.group = s[i + 1].group();
      ++i;
    } else if (t.is_punct('#') && i + 2 < e && s[i + 1].is_punct('!') &&
               s[i + 2].is_group(Delimiter::Bracket)) {
      p.kind = Piece::Kind::Attr;
      p.text = "#!";
      p.group = s[i + 2].group();
      i += 2;
    } else if (t.is_punct('\'') && is_joint(t) && i + 1 < e && s[i + 1].ident()) {
      p.text = "'" + s[i + 1].ident()->to_string();  // a lifetime is a word
      ++i;
    } else {
      p.kind = Piece::Kind::Op;
      p.text = op_at(s, i, e);
      i += p.text.size() - 1;
      if (p.text == "<") {
        const bool after_keyword = !out.empty() && out.back().kind == Piece::Kind::Word &&
                                   (out.back().text == "impl" || out.back().text == "for");
        angles.push_back(after_keyword);
      } else if (p.text == ">" && !angles.empty()) {
        p.spaced_closer = angles.back();
        angles.pop_back();
      }
    }
    out.push_back(std::move(p));
  }
  return out;
}

bool is_op(const Piece& p, std::string_view op) {
  return p.kind == Piece::Kind::Op && p.text == op;
}

bool is_group(const Piece& p, Delimiter d) {
  return p.kind == Piece::Kind::Group && p.group->delimiter == d;
}

bool is_value_like(const Piece& p) {
  return p.kind == Piece::Kind::Word || p.kind == Piece::Kind::Literal ||
         p.kind == Piece::Kind::Attr;
}

// Whether a space goes between `a` and the `b` that follows it.
bool space_between(const Piece& a, const Piece& b) {
  using K = Piece::Kind;
  if (is_op(b, ",") || is_op(b, ";")) return false;
  if (is_op(a, ",") || is_op(a, ";")) return true;
  if (is_op(a, "::")) return false;
  if (is_op(b, "::")) {
    if (a.kind == K::Word) return a.keyword && !is_path_keyword(a.text);
    if (is_op(a, ">")) return a.spaced_closer;
    return a.kind == K::Op && (is_spaced_op(a.text) || a.text == ":");
  }
  if (is_op(a, "?")) return false;
  if (is_op(b, "?")) return a.kind == K::Op && (is_spaced_op(a.text) || a.text == ":");
  if (is_op(a, "!")) return is_group(b, Delimiter::Brace);
  if (is_op(b, "!")) return false;
  if (is_op(b, ":")) return false;
  if (is_op(a, ":")) return true;
  if (b.kind == K::Op && is_spaced_op(b.text)) return true;
  if (a.kind == K::Op && is_spaced_op(a.text)) return true;
  if (is_op(b, "<") || is_op(a, "<") || is_op(b, ">")) return false;
  if (is_op(a, ">")) {
    return a.spaced_closer || is_value_like(b) || is_group(b, Delimiter::Brace);
  }
  if (is_op(a, "&") || is_op(a, "&&") || is_op(a, "*")) return false;
  if (a.kind == K::Op || b.kind == K::Op) {
    // `.`, `..`, `@` and the like sit tight; `&` and `*` after a word
    // (`as *const T`, `mut &T`) do not.
    return b.kind == K::Op && (b.text == "&" || b.text == "&&" || b.text == "*") &&
           a.kind != K::Op && a.kind != K::Group;
  }
  if (b.kind == K::Group) {
    switch (b.group->delimiter) {
      case Delimiter::Parenthesis:
      case Delimiter::Bracket:
        return a.kind == K::Word
                   ? a.keyword && !is_path_keyword(a.text) && a.text != "fn" && a.text != "pub"
                   : a.kind == K::Literal || a.kind == K::Attr;
      case Delimiter::Brace:
      case Delimiter::None:
        return true;
    }
  }
  if (a.kind == K::Group) {
    return a.group->delimiter == Delimiter::Brace || is_value_like(b) ||
           is_group(b, Delimiter::Brace);
  }
  return true;
}

// Whether a group's content is written as nothing: it has no pieces, or its
// one piece is an invisible group whose content is written as nothing. Any
// other piece writes something, and a space goes between two that do not.
bool writes_nothing(const TokenStream* s) {
  while (s->size() == 1 && s->front().is_group(Delimiter::None)) s = &s->front().group()->stream;
  return s->empty();
}

// What a group is written between: a brace group that holds something has
// a space inside each brace.
std::pair<std::string_view, std::string_view> delimiters(Delimiter d) {
  switch (d) {
    case Delimiter::Parenthesis:
      return {"(", ")"};
    case Delimiter::Bracket:
      return {"[", "]"};
    case Delimiter::Brace:
      return {"{ ", " }"};
    case Delimiter::None:
      break;
  }
  return {};
}

// [b, e) of `s`, pieces spaced as rustfmt spaces them. A work list of the
// groups being written, not recursion: the derive copies the input's groups
// into what it generates, and they may nest deeper than the stack allows.
std::string render(const TokenStream& s, size_t b, size_t e) {
  struct Frame {
    std::vector<Piece> pieces;
    size_t next;
    std::string_view close;  // written once the pieces are
  };
  std::string out;
  std::vector<Frame> stack;
  stack.push_back(Frame{pieces(s, b, e), 0, {}});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.pieces.size()) {
      out += top.close;
      stack.pop_back();
      continue;
    }
    const size_t i = top.next++;
    const Piece& p = top.pieces[i];
    if (i > 0 && space_between(top.pieces[i - 1], p)) out += ' ';
    if (p.kind != Piece::Kind::Group) out += p.text;
    if (p.kind != Piece::Kind::Group && p.kind != Piece::Kind::Attr) continue;
    const Group& g = *p.group;
    if (g.delimiter == Delimiter::Brace && writes_nothing(&g.stream)) {
      out += "{}";
      continue;
    }
    const auto [open, close] = delimiters(g.delimiter);
    out += open;
    stack.push_back(Frame{pieces(g.stream, 0, g.stream.size()), 0, close});  // `top` moves
  }
  return out;
}

bool is_fat_arrow(const TokenStream& s, size_t i) {
  return i + 1 < s.size() && s[i].is_punct('=') && is_joint(s[i]) && s[i + 1].is_punct('>');
}

// The pieces of [b, e) between commas outside angle brackets, as
// [begin, end) pairs; an empty last one (a trailing comma) is dropped.
std::vector<std::pair<size_t, size_t>> split_commas(const TokenStream& s, size_t b, size_t e) {
  std::vector<std::pair<size_t, size_t>> parts;
  int depth = 0;
  size_t start = b;
  for (size_t i = b; i < e; ++i) {
    if (s[i].is_punct('<')) {
      ++depth;
    } else if (is_closing_angle(s, i) && depth > 0) {
      --depth;
    } else if (depth == 0 && s[i].is_punct(',')) {
      parts.emplace_back(start, i);
      start = i + 1;
    }
  }
  if (start < e) parts.emplace_back(start, e);
  return parts;
}

// The word that says what a statement is, past its visibility.
const Ident* leading_word(const TokenStream& s, size_t b, size_t e) {
  size_t i = b;
  if (i < e && s[i].is_ident("pub")) {
    ++i;
    if (i < e && s[i].is_group(Delimiter::Parenthesis)) ++i;
  }
  return i < e ? s[i].ident() : nullptr;
}

// Statements whose body is the brace group that ends them.
bool ends_with_body(std::string_view word) {
  static constexpr std::string_view kWords[] = {"impl",  "fn",    "mod",    "trait", "struct",
                                                "enum",  "union", "match",  "if",    "loop",
                                                "while", "for",   "unsafe", "extern"};
  for (std::string_view k : kWords) {
    if (word == k) return true;
  }
  return false;
}

bool is_format_macro(std::string_view name) {
  static constexpr std::string_view kNames[] = {"write", "writeln",     "format", "format_args",
                                                "print", "println",     "eprint", "eprintln",
                                                "panic", "unreachable", "todo",   "unimplemented"};
  for (std::string_view k : kNames) {
    if (name == k) return true;
  }
  return false;
}

class Layout {
 public:
  explicit Layout(std::string indent) : indent_(std::move(indent)) {}

  std::string take() { return std::move(out_); }

  // A work list of the bodies being laid out, not recursion: a body can hold
  // input the derive copied, such as a block in a const argument, and
  // blocks in it may nest deeper than the stack allows.
  void statements(const TokenStream& s) {
    std::vector<Body> work;
    work.push_back(Body{&s, 0, 0, false, {}});
    while (!work.empty()) {
      Body& top = work.back();
      if (top.next >= top.trees->size()) {
        if (top.level > 0) line(top.level - 1, top.close);  // not the file's own
        work.pop_back();
        continue;
      }
      std::optional<Body> inner = top.arms ? arm_at(top) : statement_at(top);
      if (inner) work.push_back(std::move(*inner));  // `top` moves
    }
  }

 private:
  // Statements, or the arms of a `match`, a level deeper than the line that
  // opens them; `close` is the line after them.
  struct Body {
    const TokenStream* trees;
    size_t next;
    size_t level;
    bool arms;
    std::string close;  // one level out; the file, at level 0, has none
  };

  static Body body(const TokenStream& trees, size_t level, bool arms, std::string close) {
    return Body{&trees, 0, level, arms, std::move(close)};
  }

  // The attribute or statement at `at.next`; what it opens, when it opens a
  // body.
  std::optional<Body> statement_at(Body& at) {
    const TokenStream& s = *at.trees;
    const size_t i = at.next;
    if (is_outer_attribute(s, i) || is_inner_attribute(s, i)) {
      const size_t n = is_outer_attribute(s, i) ? 2 : 3;
      attribute(s, i, n, at.level);
      at.next = i + n;
      return std::nullopt;
    }
    at.next = statement_end(s, i);
    return statement(s, i, at.next, at.level);
  }

  size_t column(size_t level) const { return width(indent_) + 4 * level; }

  void line(size_t level, const std::string& text) {
    out_ += indent_;
    out_.append(4 * level, ' ');
    out_ += text;
    out_ += '\n';
  }

  // `#[name(a, b)]`, its arguments one to a line when it does not fit.
  void attribute(const TokenStream& s, size_t i, size_t n, size_t level) {
    const std::string flat = render(s, i, i + n);
    const TokenStream& body = s[i + n - 1].group()->stream;
    if (column(level) + width(flat) <= kMaxWidth || body.size() != 2 || !body[0].ident() ||
        !body[1].is_group(Delimiter::Parenthesis)) {
      line(level, flat);
      return;
    }
    const TokenStream& args = body[1].group()->stream;
    const auto parts = split_commas(args, 0, args.size());
    line(level, (n == 2 ? "#[" : "#![") + body[0].ident()->to_string() + "(");
    for (size_t k = 0; k < parts.size(); ++k) {
      line(level + 1,
           render(args, parts[k].first, parts[k].second) + (k + 1 < parts.size() ? "," : ""));
    }
    line(level, ")]");
  }

  static size_t statement_end(const TokenStream& s, size_t b) {
    const Ident* lead = leading_word(s, b, s.size());
    const bool body = lead && !lead->raw && ends_with_body(lead->text);
    for (size_t k = b; k < s.size(); ++k) {
      if (s[k].is_punct(';')) return k + 1;
      if (s[k].is_group(Delimiter::Brace) && (body || (k > b && s[k - 1].is_punct('!')))) {
        return k + 1;
      }
    }
    return s.size();
  }

  std::optional<Body> statement(const TokenStream& s, size_t b, size_t e, size_t level) {
    const Ident* lead = leading_word(s, b, e);
    const bool body_kind = lead && !lead->raw && ends_with_body(lead->text);
    if (e - b >= 2 && s[e - 1].is_group(Delimiter::Brace) && !s[e - 2].is_punct('!') && body_kind) {
      const Group& braces = *s[e - 1].group();
      if (lead->is("match")) {
        line(level, render(s, b, e - 1) + " {");
        return body(braces.stream, level + 1, /*arms=*/true, "}");
      }
      if (header(s, b, e - 1, level, braces.stream.empty())) return std::nullopt;
      return body(braces.stream, level + 1, /*arms=*/false, "}");
    }
    // A block as a value: `const _: () = { … };`.
    for (size_t g = b + 1; g < e; ++g) {
      if (!s[g].is_group(Delimiter::Brace) || !s[g - 1].is_punct('=')) continue;
      const TokenStream& inner = s[g].group()->stream;
      const std::string prefix = render(s, b, g);
      const std::string suffix = render(s, g + 1, e);
      if (inner.empty()) {
        line(level, prefix + " {}" + suffix);
        return std::nullopt;
      }
      line(level, prefix + " {");
      return body(inner, level + 1, /*arms=*/false, "}" + suffix);
    }
    simple(s, b, e, level, "");
    return std::nullopt;
  }

  // The line (or, with a where clause, lines) before a body; true when the
  // body is empty and closed on the same line.
  bool header(const TokenStream& s, size_t b, size_t e, size_t level, bool empty_body) {
    size_t where = e;
    for (size_t k = b; k < e; ++k) {
      if (s[k].is_ident("where")) {
        where = k;
        break;
      }
    }
    const auto predicates = split_commas(s, where + 1 < e ? where + 1 : e, e);
    if (where == e || predicates.empty()) {
      head(s, b, where, level, empty_body ? " {}" : " {");
      return empty_body;
    }
    head(s, b, where, level, "");
    line(level, "where");
    for (const auto& [pb, pe] : predicates) line(level + 1, render(s, pb, pe) + ",");
    line(level, empty_body ? "{}" : "{");
    return empty_body;
  }

  // `impl<…> Trait for Type`, with `for Type` on a line of its own when the
  // whole does not fit.
  void head(const TokenStream& s, size_t b, size_t e, size_t level, const std::string& suffix) {
    const std::string flat = render(s, b, e) + suffix;
    size_t for_at = e;
    int depth = 0;
    for (size_t k = b; k < e && s[b].is_ident("impl"); ++k) {
      if (s[k].is_punct('<')) {
        ++depth;
      } else if (is_closing_angle(s, k) && depth > 0) {
        --depth;
      } else if (depth == 0 && s[k].is_ident("for")) {
        for_at = k;
        break;
      }
    }
    if (column(level) + width(flat) <= kMaxWidth) {
      line(level, flat);
      return;
    }
    if (s[b].is_ident("fn") && b + 2 < e && s[b + 2].is_group(Delimiter::Parenthesis)) {
      // fn name(
      //     param,
      // ) -> Result {
      const TokenStream& params = s[b + 2].group()->stream;
      line(level, render(s, b, b + 2) + "(");
      for (const auto& [pb, pe] : split_commas(params, 0, params.size())) {
        line(level + 1, render(params, pb, pe) + ",");
      }
      line(level, closing(s, b + 2, e, suffix));
      return;
    }
    if (for_at == e) {
      line(level, flat);
      return;
    }
    line(level, render(s, b, for_at));
    line(level + 1, render(s, for_at, e) + suffix);
  }

  // The attribute or `match` arm at `at.next`; its block, when it has one
  // that holds something.
  std::optional<Body> arm_at(Body& at) {
    const TokenStream& s = *at.trees;
    const size_t i = at.next;
    const size_t level = at.level;
    if (is_outer_attribute(s, i)) {
      line(level, render(s, i, i + 2));
      at.next = i + 2;
      return std::nullopt;
    }
    size_t arrow = i;
    while (arrow < s.size() && !is_fat_arrow(s, arrow)) ++arrow;
    const size_t value = arrow + 2;
    if (value < s.size() && s[value].is_group(Delimiter::Brace)) {
      at.next = value + 1;
      if (at.next < s.size() && s[at.next].is_punct(',')) ++at.next;
      const TokenStream& inner = s[value].group()->stream;
      if (inner.empty()) {
        simple(s, i, arrow, level, " => {}");
        return std::nullopt;
      }
      simple(s, i, arrow, level, " => {");
      return body(inner, level + 1, /*arms=*/false, "}");
    }
    size_t end = value;
    while (end < s.size() && !s[end].is_punct(',')) ++end;
    const std::string text = value < s.size() ? render(s, value, end) : std::string();
    simple(s, i, std::min(arrow, s.size()), level, " => " + text + ",");
    at.next = end + 1;
    return std::nullopt;
  }

  // One statement, broken over lines where rustfmt would break it: a
  // struct or tuple pattern, or the arguments of a macro call.
  void simple(const TokenStream& s, size_t b, size_t e, size_t level, const std::string& suffix) {
    const std::string flat = render(s, b, e) + suffix;
    for (size_t g = b + 1; g < e; ++g) {
      const Group* group = s[g].group();
      if (!group || group->delimiter == Delimiter::Bracket || group->delimiter == Delimiter::None) {
        continue;
      }
      const bool after_word = s[g - 1].ident() != nullptr;
      const bool macro = s[g - 1].is_punct('!') && g >= 2 && s[g - 2].ident();
      if (group->delimiter == Delimiter::Brace && after_word) {
        struct_pattern(s, b, g, e, level, suffix, flat);
        return;
      }
      if (group->delimiter == Delimiter::Parenthesis && macro) {
        // rustfmt knows the formatting macros by a bare name only: the
        // arguments of `::core::write!` go one to a line like any call's.
        const bool qualified = g >= 3 && s[g - 3].is_punct(':');
        call(s, b, g, e, level, suffix, flat, qualified ? std::string() : s[g - 2].ident()->text);
        return;
      }
      if (group->delimiter == Delimiter::Parenthesis && after_word) {
        tuple_pattern(s, b, g, e, level, suffix, flat);
        return;
      }
    }
    line(level, flat);
  }

  // What follows a broken group's closing delimiter on its last line.
  std::string closing(const TokenStream& s, size_t g, size_t e, const std::string& suffix) {
    std::string close(1, s[g].group()->delimiter == Delimiter::Brace ? '}' : ')');
    if (g + 1 < e) {
      const std::vector<Piece> after = pieces(s, g + 1, e);
      Piece group;
      group.kind = Piece::Kind::Group;
      group.group = s[g].group();
      if (space_between(group, after.front())) close += ' ';
      close += render(s, g + 1, e);
    }
    return close + suffix;
  }

  // Every element on its own line, each with a comma after it.
  void vertical(const TokenStream& s, size_t b, size_t g, size_t e, size_t level,
                const std::string& suffix) {
    const TokenStream& inner = s[g].group()->stream;
    const bool brace = s[g].group()->delimiter == Delimiter::Brace;
    line(level, render(s, b, g) + (brace ? " {" : "("));
    for (const auto& [pb, pe] : split_commas(inner, 0, inner.size())) {
      line(level + 1, render(inner, pb, pe) + ",");
    }
    line(level, closing(s, g, e, suffix));
  }

  void struct_pattern(const TokenStream& s, size_t b, size_t g, size_t e, size_t level,
                      const std::string& suffix, const std::string& flat) {
    const TokenStream& inner = s[g].group()->stream;
    if (inner.empty() || (width(render(inner, 0, inner.size())) <= kStructPatWidth &&
                          column(level) + width(flat) <= kMaxWidth)) {
      line(level, flat);
      return;
    }
    vertical(s, b, g, e, level, suffix);
  }

  void tuple_pattern(const TokenStream& s, size_t b, size_t g, size_t e, size_t level,
                     const std::string& suffix, const std::string& flat) {
    const TokenStream& inner = s[g].group()->stream;
    if (inner.empty() || column(level) + width(flat) <= kMaxWidth) {
      line(level, flat);
      return;
    }
    vertical(s, b, g, e, level, suffix);
  }

  // A macro call: its arguments one to a line, no trailing comma. For the
  // formatting macros the arguments after the format string share a line
  // when they fit on one. Where even that leaves a line too long, rustfmt
  // keeps the call as it was, and so does this.
  void call(const TokenStream& s, size_t b, size_t g, size_t e, size_t level,
            const std::string& suffix, const std::string& flat, const std::string& name) {
    const TokenStream& inner = s[g].group()->stream;
    const auto args = split_commas(inner, 0, inner.size());
    std::vector<std::string> texts;
    size_t args_width = 0;
    for (const auto& [pb, pe] : args) {
      texts.push_back(render(inner, pb, pe));
      args_width += width(texts.back()) + (texts.size() > 1 ? 2 : 0);
    }
    const bool fits = column(level) + width(flat) <= kMaxWidth;
    if (fits && (args.size() <= 1 || args_width <= kCallWidth)) {
      line(level, flat);
      return;
    }
    size_t format_string = texts.size();
    if (is_format_macro(name)) {
      for (size_t k = 0; k < args.size() && k < 2; ++k) {
        if (inner[args[k].first].literal() && args[k].second == args[k].first + 1) {
          format_string = k;
          break;
        }
      }
    }
    std::vector<std::string> lines;
    for (size_t k = 0; k < texts.size(); ++k) {
      if (k == format_string + 1) {
        std::string rest;
        for (size_t r = k; r < texts.size(); ++r) rest += (r > k ? ", " : "") + texts[r];
        if (column(level + 1) + width(rest) <= kMaxWidth) {
          lines.push_back(rest);
          break;
        }
      }
      lines.push_back(texts[k] + (k + 1 < texts.size() ? "," : ""));
    }
    bool too_long = false;
    for (const std::string& l : lines)
      too_long = too_long || column(level + 1) + width(l) > kMaxWidth;
    if (too_long || args.size() <= 1) {
      line(level, flat);
      return;
    }
    line(level, render(s, b, g) + "(");
    for (const std::string& l : lines) line(level + 1, l);
    line(level, closing(s, g, e, suffix));
  }

  std::string indent_;
  std::string out_;
};

}  // namespace

std::string format_rust(const TokenStream& stream, const std::string& indent) {
  Layout layout(indent);
  layout.statements(stream);
  return layout.take();
}

std::string format_inline(const TokenStream& stream) { return render(stream, 0, stream.size()); }

}  // namespace zintel::host
