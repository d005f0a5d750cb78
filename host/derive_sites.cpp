#include "host/derive_sites.h"

#include <optional>
#include <utility>
#include <vector>

#include "host/token_shapes.h"

namespace zintel::host {
namespace {

bool is_path_separator(const TokenStream& s, size_t i) {
  return i + 1 < s.size() && s[i].is_punct(':') && s[i].punct()->spacing == Spacing::Joint &&
         s[i + 1].is_punct(':');
}

// The `Display` of `Display`, `zintel::Display` or `::zintel::Display`, when
// `path` is one of these.
const TokenTree* display_path(const TokenStream& path, size_t begin, size_t end) {
  size_t i = begin;
  if (is_path_separator(path, i)) i += 2;
  if (end - i == 4 && path[i].is_ident("zintel") && is_path_separator(path, i + 1)) i += 3;
  if (i == begin + 2) return nullptr;  // `::Display` names a crate
  if (end - i == 1 && path[i].is_ident("Display")) return &path[i];
  return nullptr;
}

// The `Display` in `#[derive(A, Display, …)]`, if the list holds one.
const TokenTree* derived_display(const Group& brackets) {
  if (!is_derive_attribute(brackets) || brackets.stream.size() != 2) return nullptr;
  const TokenTree& list = brackets.stream[1];
  if (!list.is_group(Delimiter::Parenthesis)) return nullptr;
  const TokenStream& paths = list.group()->stream;
  size_t begin = 0;
  for (size_t i = 0; i <= paths.size(); ++i) {
    if (i < paths.size() && !paths[i].is_punct(',')) continue;
    if (const TokenTree* display = display_path(paths, begin, i)) return display;
    begin = i + 1;
  }
  return nullptr;
}

// Past the `<…>` that starts at `i` (nothing to skip when none does).
size_t skip_generics(const TokenStream& s, size_t i) {
  if (i >= s.size() || !s[i].is_punct('<')) return i;
  int depth = 0;
  for (; i < s.size(); ++i) {
    if (s[i].is_punct('<')) {
      ++depth;
    } else if (is_closing_angle(s, i) && --depth == 0) {
      return i + 1;
    }
  }
  return i;
}

// Past the first `;` at angle depth 0 from `i` (or the first brace group,
// with `brace_ends`); the end of `s` if there is none, and the parser then
// says what is missing.
size_t skip_to_body_end(const TokenStream& s, size_t i, bool brace_ends) {
  int depth = 0;
  for (; i < s.size(); ++i) {
    if (s[i].is_punct('<')) {
      ++depth;
    } else if (is_closing_angle(s, i)) {
      if (depth > 0) --depth;
    } else if (depth == 0 && s[i].is_punct(';')) {
      return i + 1;
    } else if (depth == 0 && brace_ends && s[i].is_group(Delimiter::Brace)) {
      return i + 1;
    }
  }
  return i;
}

// Past the struct, enum or union whose keyword is at `i`, or nothing when
// `s[i]` starts no such item.
std::optional<size_t> item_end(const TokenStream& s, size_t i) {
  if (i + 1 >= s.size() || !s[i + 1].ident()) return std::nullopt;
  const bool is_struct = s[i].is_ident("struct");
  if (!is_struct && !s[i].is_ident("enum") && !s[i].is_ident("union")) return std::nullopt;
  size_t k = skip_generics(s, i + 2);
  if (!is_struct) return skip_to_body_end(s, k, /*brace_ends=*/true);
  // A tuple struct's where clause comes after its fields and may hold
  // parentheses (`F: Fn(u8)`); it ends at the `;`.
  if (k < s.size() && s[k].is_group(Delimiter::Parenthesis)) {
    return skip_to_body_end(s, k + 1, /*brace_ends=*/false);
  }
  return skip_to_body_end(s, k, /*brace_ends=*/true);
}

class Finder {
 public:
  std::vector<DeriveSite> take() { return std::move(sites_); }

  // A work list of the groups being searched, not recursion: blocks in a
  // file may nest deeper than the stack allows.
  void scan(const TokenStream& file) {
    struct Frame {
      const TokenStream* trees;
      size_t next;
    };
    std::vector<Frame> stack{{&file, 0}};
    while (!stack.empty()) {
      Frame& top = stack.back();
      const TokenStream& s = *top.trees;
      size_t& i = top.next;
      if (i >= s.size()) {
        stack.pop_back();
      } else if (s[i].is_ident("macro_rules") && i + 3 < s.size() && s[i + 1].is_punct('!') &&
                 s[i + 2].ident() && s[i + 3].group()) {
        i += 4;
      } else if (s[i].ident() && i + 2 < s.size() && s[i + 1].is_punct('!') && s[i + 2].group()) {
        i += 3;  // a macro invocation: its arguments are not items yet
      } else if (is_inner_attribute(s, i)) {
        i += 3;
      } else if (is_outer_attribute(s, i)) {
        i = attributes(s, i);
      } else if (const Group* group = s[i++].group()) {
        stack.push_back(Frame{&group->stream, 0});  // `top` moves
      }
    }
  }

 private:
  // The outer attributes from `start` and, when they derive `Display`, the
  // item after them. Returns where scanning goes on.
  size_t attributes(const TokenStream& s, size_t start) {
    const TokenTree* display = nullptr;
    size_t i = start;
    for (; is_outer_attribute(s, i); i += 2) {
      if (!display) display = derived_display(*s[i + 1].group());
    }
    if (!display) return i;
    size_t k = i;
    if (k < s.size() && s[k].is_ident("pub")) {
      ++k;
      if (k < s.size() && s[k].is_group(Delimiter::Parenthesis)) ++k;
    }
    DeriveSite site;
    site.display = display->span();
    site.first = s[start].span();
    std::optional<size_t> end = item_end(s, k);
    if (!end) {
      site.last = s[i - 1].span();
      sites_.push_back(std::move(site));
      return i;  // whatever it is, items inside it are still searched
    }
    site.name = s[k + 1].ident()->text;
    site.last = s[*end - 1].span();
    site.item.assign(s.begin() + static_cast<std::ptrdiff_t>(start),
                     s.begin() + static_cast<std::ptrdiff_t>(*end));
    sites_.push_back(std::move(site));
    return *end;
  }

  std::vector<DeriveSite> sites_;
};

}  // namespace

bool is_derive_attribute(const Group& brackets) {
  const TokenStream& body = brackets.stream;
  if (body.empty() || !body[0].ident() || body[0].ident()->text != "derive") return false;
  return body.size() == 1 || !body[1].is_punct(':');
}

TokenStream strip_derive_attributes(TokenStream item) {
  TokenStream out;
  size_t i = 0;
  while (i < item.size()) {
    if (!item[i].is_punct('#')) break;
    size_t brackets = i + 1;
    if (brackets < item.size() && item[brackets].is_punct('!')) ++brackets;
    if (brackets >= item.size() || !item[brackets].is_group(Delimiter::Bracket)) break;
    const bool inner = brackets == i + 2;
    if (inner || !is_derive_attribute(*item[brackets].group())) {
      for (size_t k = i; k <= brackets; ++k) out.push_back(std::move(item[k]));
    }
    i = brackets + 1;
  }
  for (; i < item.size(); ++i) out.push_back(std::move(item[i]));
  return out;
}

std::vector<DeriveSite> find_derive_sites(const TokenStream& file) {
  Finder finder;
  finder.scan(file);
  return finder.take();
}

}  // namespace zintel::host
