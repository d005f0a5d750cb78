#include "platform/token.h"

#include <cstring>
#include <new>

#include "front/lex.h"
#include "platform/literal.h"

namespace zintel {

// The keyword lists live in front/lex.h.
namespace {
v2::Str keyword_str(std::string_view s) {
  return v2::Str{s.data(), static_cast<uint32_t>(s.size())};
}
}  // namespace

bool is_keyword(std::string_view word) { return v2::is_keyword(keyword_str(word)); }
bool is_2018_keyword(std::string_view word) { return v2::is_2018_keyword(keyword_str(word)); }
bool is_path_keyword(std::string_view word) { return v2::is_path_keyword(keyword_str(word)); }
bool can_be_raw(std::string_view word) { return v2::can_be_raw(keyword_str(word)); }

Literal Literal::string(std::string_view value, Span span) {
  return Literal(string_literal_source(value), span);
}

Group::Group(const Group& other)
    : delimiter(other.delimiter), span(other.span), origin(other.origin) {
  // Each job fills one stream whose storage is reserved up front, so the
  // addresses of the streams still to fill stay valid. The work list is
  // only allocated for a group that has groups with trees inside it.
  struct Job {
    const TokenStream* from;
    TokenStream* to;
  };
  std::vector<Job> jobs;
  Job job{&other.stream, &stream};
  for (;;) {
    const TokenTree* tree = job.from->data();
    const TokenTree* end = tree + job.from->size();
    job.to->reserve(job.from->size());
    for (; tree != end; ++tree) {
      const Group* group = tree->group();
      if (group == nullptr) {
        job.to->push_back(*tree);
        continue;
      }
      Group shallow(group->delimiter, {}, group->span);
      shallow.origin = group->origin;
      job.to->push_back(std::move(shallow));
      if (group->stream.size() != 0) {
        jobs.push_back(Job{&group->stream, &job.to->back().group()->stream});
      }
    }
    if (jobs.empty()) break;
    job = jobs.back();
    jobs.pop_back();
  }
}

Group& Group::operator=(const Group& other) {
  if (this != &other) *this = Group(other);
  return *this;
}

Group& Group::operator=(Group&& other) noexcept {
  Group old(std::move(*this));
  delimiter = other.delimiter;
  stream = std::move(other.stream);
  span = other.span;
  origin = other.origin;
  return *this;
}

namespace {

// Moves the streams of the groups among `trees` that have trees of their own
// into `pending`. size() rather than empty(): at -Og empty() is a call, and
// this runs for every group that is destroyed.
void take_inner_streams(TokenStream& trees, std::vector<TokenStream>& pending) {
  TokenTree* tree = trees.data();
  for (TokenTree* end = tree + trees.size(); tree != end; ++tree) {
    if (Group* group = tree->group(); group && group->stream.size() != 0) {
      pending.push_back(std::move(group->stream));
    }
  }
}

}  // namespace

Group::~Group() {
  // The streams of the groups inside are taken out of them before those
  // groups are destroyed, so no destructor below this one has anything left
  // to walk. The work list is only allocated for a group that has groups
  // with trees inside it. Should the work list itself find no memory, what
  // is left is destroyed the ordinary way, by recursion.
  if (stream.size() == 0) return;
  try {
    std::vector<TokenStream> pending;
    take_inner_streams(stream, pending);
    while (pending.size() != 0) {
      TokenStream trees = std::move(pending.back());
      pending.pop_back();
      take_inner_streams(trees, pending);
    }
  } catch (...) {
  }
}

TokenTree::TokenTree(const TokenTree& other) : kind_(other.kind_) {
  switch (kind_) {
    case Kind::Group:
      new (&u_.group) Group(other.u_.group);
      break;
    case Kind::Ident:
      new (&u_.ident) Ident(other.u_.ident);
      break;
    case Kind::Punct:
      new (&u_.punct) Punct(other.u_.punct);
      break;
    case Kind::Literal:
      new (&u_.literal) Literal(other.u_.literal);
      break;
  }
}

TokenTree& TokenTree::operator=(const TokenTree& other) {
  if (this != &other) *this = TokenTree(other);
  return *this;
}

TokenTree& TokenTree::operator=(TokenTree&& other) noexcept {
  if (this == &other) return *this;
  // `other` may live inside this tree (one of its group's trees), so it is
  // moved out before the old value goes.
  TokenTree moved(std::move(other));
  destroy();
  kind_ = moved.kind_;
  take(moved);
  return *this;
}

// A generated stream is mostly a handful to a few dozen trees: room for
// several from the start spares the vector growing through 1, 2 and 4, each
// time moving every tree.
TokenBuilder::TokenBuilder(Span span) : span_(span) { out_.reserve(16); }

TokenBuilder& TokenBuilder::ident(std::string_view text) {
  out_.emplace_back(Ident(std::string(text), span_));
  return *this;
}

TokenBuilder& TokenBuilder::punct(char c, Spacing spacing) {
  out_.emplace_back(Punct(c, spacing, span_));
  return *this;
}

TokenBuilder& TokenBuilder::op(std::string_view chars) {
  for (size_t i = 0; i < chars.size(); ++i) {
    punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone);
  }
  return *this;
}

TokenBuilder& TokenBuilder::string(std::string_view value) {
  out_.emplace_back(Literal::string(value, span_));
  return *this;
}

TokenBuilder& TokenBuilder::group(Delimiter delimiter, TokenStream inner) {
  out_.emplace_back(Group(delimiter, std::move(inner), span_));
  return *this;
}

TokenBuilder& TokenBuilder::append(TokenTree tree) {
  out_.push_back(std::move(tree));
  return *this;
}

void append_stream(TokenStream& to, const TokenStream& from) {
  for (const TokenTree& tree : from) to.push_back(tree);
}

void append_stream(TokenStream& to, TokenStream&& from) {
  if (to.size() == 0) {
    to = std::move(from);
    return;
  }
  for (TokenTree& tree : from) to.push_back(std::move(tree));
}

TokenBuilder& TokenBuilder::append(const TokenStream& stream) {
  append_stream(out_, stream);
  return *this;
}

TokenBuilder& TokenBuilder::append(TokenStream&& stream) {
  append_stream(out_, std::move(stream));
  return *this;
}

}  // namespace zintel
