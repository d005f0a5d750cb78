// Shapes of a few tokens in a row that the host's readers of a token stream
// (the search for derives, the layout) both look for.
#pragma once

#include <cstddef>

#include "host/tree.h"

namespace zintel::host {

inline bool is_joint(const TokenTree& t) {
  return t.punct() && t.punct()->spacing == Spacing::Joint;
}

// `#[…]` at `i`.
inline bool is_outer_attribute(const TokenStream& s, size_t i) {
  return i + 1 < s.size() && s[i].is_punct('#') && s[i + 1].is_group(Delimiter::Bracket);
}

// `#![…]` at `i`.
inline bool is_inner_attribute(const TokenStream& s, size_t i) {
  return i + 2 < s.size() && s[i].is_punct('#') && s[i + 1].is_punct('!') &&
         s[i + 2].is_group(Delimiter::Bracket);
}

// A `>` at `i` that closes an angle bracket: not the end of `->` or `=>`.
inline bool is_closing_angle(const TokenStream& s, size_t i) {
  if (!s[i].is_punct('>')) return false;
  if (i == 0 || !is_joint(s[i - 1])) return true;
  return !s[i - 1].is_punct('-') && !s[i - 1].is_punct('=');
}

}  // namespace zintel::host
