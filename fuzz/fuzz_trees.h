// What the fuzz targets share: a walk over token trees that, like the
// engine's own, takes any depth.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/token.h"

namespace zintel::fuzz {

[[noreturn]] inline void fail(const char* target, const char* what) {
  std::fprintf(stderr, "%s: %s\n", target, what);
  std::abort();
}

// Visits every tree of `stream` in pre-order, with an explicit stack.
template <class Visit>
void for_each_tree(const TokenStream& stream, Visit visit) {
  struct Frame {
    const TokenStream* trees;
    size_t next;
  };
  std::vector<Frame> stack{{&stream, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.trees->size()) {
      stack.pop_back();
      continue;
    }
    const TokenTree& tree = (*top.trees)[top.next++];
    visit(tree);
    if (const Group* group = tree.group()) stack.push_back(Frame{&group->stream, 0});
  }
}

}  // namespace zintel::fuzz
