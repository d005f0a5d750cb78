// A cheap, copyable position in a token stream, for the parser.
//
// The trees are laid out flat once (TokenBuffer): a group entry is followed
// by the entries of its content and then by an end entry that links back to
// it, so that a cursor is two indices and stepping over a group is one jump.
//
// A cursor looks through invisible (none-delimited) groups: the compiler
// wraps forwarded macro fragments in them, and the grammar must read their
// content as if the group were not there. Because a group's content sits
// between the group entry and its end entry, walking into and out of an
// invisible group is just moving on to the next entry. A copied range that
// covers an invisible group whole keeps the group itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/compiler.h"
#include "platform/error.h"
#include "platform/token.h"

namespace zintel::syntax {

class Cursor;
struct InvisibleGroup;

class TokenBuffer {
 public:
  explicit TokenBuffer(const TokenStream& stream);
  TokenBuffer(const TokenBuffer&) = delete;
  TokenBuffer& operator=(const TokenBuffer&) = delete;

  Cursor begin() const;

  // The grammar recurses as its input nests (`Vec<Vec<…>>`, `((…))`), and
  // it runs on a compiler thread whose stack it shares. Every rule through
  // which it recurses enters a level first and leaves it on return; a level
  // is refused past kMaxNesting levels, or when the stack has grown by more
  // than stack_budget() allowed since the buffer was made. Either way the
  // parse ends with an error instead of overflowing the stack.
  static constexpr uint32_t kMaxNesting = 20000;
  // What a level costs (ZINTEL_DEPTH_REPORT=1): at most 368 bytes
  // optimised, 1.8 KiB under the sanitizers; a whole expansion of a
  // shallow item, decoding and encoding included, takes 8-11 KiB of stack
  // optimised and 14-17 KiB instrumented.
  //
  // The most the stack may grow by, however large the thread: more than
  // the depths the compiler itself compiles take optimised (4,000 levels of
  // the costliest shape, under 1.5 MiB).
  static constexpr size_t kMaxStackBudget = size_t{4} << 20;
  // What is left unused below the budget, for what runs past it: the frames
  // between two levels, what the parse calls at the deepest one (building
  // the error, the allocator) and what the expansion runs below the frame
  // that made the buffer, all within a shallow expansion's 17 KiB; a signal
  // handler that runs on the thread's stack; and the pages Windows keeps
  // back below its guard page. 64 KiB covers them with room.
  static constexpr size_t kStackMargin = size_t{64} << 10;
  // The budget where the system does not say where the stack lies, or
  // where the frame lies outside what it says: on a stack segment rustc
  // made itself (stacker's, 1 MiB), which it moves to when under 100 KiB of
  // the stack it is on remain. So only about 100 KiB can be relied on, and
  // what rustc used since it last looked, the macro's call and the margin
  // come out of them. 32 KiB still holds about 90 levels of the costliest
  // shape optimised, more than hand-written types nest.
  static constexpr size_t kUnknownStackBudget = size_t{32} << 10;
  // How far the stack may grow down from `frame` (a frame of the current
  // thread): what the system reports of the thread's stack below it, less
  // kStackMargin, at most kMaxStackBudget; else kUnknownStackBudget.
  // Defined with the systems' branches in platform/thread_stack.cpp. For
  // the main thread glibc reads /proc/self/maps to answer (about 125,000
  // instructions, against 1,200 on other threads), so a parse asks once,
  // when it enters its first level: the buffers made for one attribute
  // value never ask.
  static size_t stack_budget(uintptr_t frame);
  bool enter_level() const;
  void leave_level() const { --nesting_; }
  // Whether a level has been refused.
  bool too_deep() const { return too_deep_; }

  // The parser's note that the content of the invisible group at entry
  // `entry` was tried as one whole type and is not one, so that nested
  // forwarded fragments are not tried again on every way back out.
  void mark_not_one_type(uint32_t entry) const { entries_[entry].not_one_type = true; }
  bool is_not_one_type(uint32_t entry) const { return entries_[entry].not_one_type; }

  // A rule that fails leaves its error here and returns a failed cursor
  // (Cursor::failed), which every rule above it returns in turn: a cursor
  // comes back in registers, where an error value would be a result in
  // memory in every frame the parser recurses through. Only one error is
  // held at a time: the first failure ends the parse, unless the rule that
  // tried an alternative discards it.
  Cursor fail(Error error) const;
  Error take_error() const { return std::move(error_); }
  void discard_error() const { error_ = Error(); }

 private:
  friend class Cursor;
  enum class Kind : uint8_t { Leaf, Group, End };
  static constexpr uint32_t kNone = UINT32_MAX;
  struct Entry {
    Kind kind;
    // Group: see mark_not_one_type.
    mutable bool not_one_type;
    // Leaf and Group: the tree. End: null.
    const TokenTree* tree;
    // Group: index of its end entry (while the group is being laid out, the
    // entry of the group around it, or kNone). End: index of its group
    // entry, or kNone for the end of the whole stream.
    uint32_t link;
    // The first entry from this one on that is not the start or the end of
    // an invisible group: a cursor reaches its next token in one step,
    // however many forwarded fragments wrap it.
    uint32_t skip = 0;
  };
  // The note and the skip fill what would be padding: an entry is no larger
  // for them, and they need no tables of their own.

  void flatten(const TokenStream& stream);
  static uintptr_t stack_position() { return reinterpret_cast<uintptr_t>(ZINTEL_FRAME_ADDRESS()); }
  static constexpr size_t kBudgetNotAsked = SIZE_MAX;

  std::vector<Entry> entries_;
  mutable Error error_;
  uintptr_t stack_base_ = stack_position();
  mutable size_t stack_budget_ = kBudgetNotAsked;
  mutable uint32_t nesting_ = 0;
  mutable bool too_deep_ = false;
};

class Cursor {
 public:
  // The next token tree, seen through invisible groups (so never one of
  // them); null at the end of the current scope.
  const TokenTree* token() const;
  // Whether this stands for a failed rule (TokenBuffer::fail) instead of a
  // position; such a cursor may only be returned and tested.
  bool failed() const { return pos_ == kFailed; }
  bool eof() const { return token() == nullptr; }

  // Past the next token tree; a delimited group is passed as a whole.
  // Must not be called at the end.
  Cursor next() const;
  // The content of the next token tree, which must be a delimited group.
  Cursor enter() const;
  // Where the current scope ends (the end of the group that was entered).
  Cursor scope_end() const { return Cursor(buffer_, scope_, scope_); }

  // The buffer the cursor walks, for its nesting levels.
  const TokenBuffer& buffer() const { return *buffer_; }

  // The span of the next token tree; at the end, the span of the group that
  // was entered, or the call site for the top-level stream.
  Span span() const;

  // When the next entry, without looking inside it, is an invisible group
  // whose content is empty (also seen through invisible groups), the cursor
  // past that group; else this cursor. Such a group holds no token to step
  // over otherwise.
  Cursor past_empty_invisible_group() const;

  // When the next entry, without looking inside it, is an invisible group:
  // a cursor over its content alone, and the cursor past the whole group;
  // else a group that is not found(). Lets a rule take a forwarded fragment
  // as one unit (`&⟦dyn A + B⟧`).
  InvisibleGroup invisible_group() const;

  // Copies of the trees from this cursor up to `end` (same scope, not
  // before this one). An invisible group that lies wholly inside the range
  // is copied as the group; one the range only partly covers is copied as
  // the part of its content that is covered.
  TokenStream until(Cursor end) const;

  friend bool operator==(Cursor a, Cursor b) { return a.pos_ == b.pos_ && a.scope_ == b.scope_; }
  friend bool operator!=(Cursor a, Cursor b) { return !(a == b); }

 private:
  friend class TokenBuffer;
  using Entry = TokenBuffer::Entry;
  using Kind = TokenBuffer::Kind;
  static constexpr uint32_t kFailed = UINT32_MAX;

  Cursor(const TokenBuffer* buffer, uint32_t pos, uint32_t scope)
      : buffer_(buffer), pos_(pos), scope_(scope) {}

  const Entry& at(uint32_t pos) const { return buffer_->entries_[pos]; }
  bool is_invisible_group(uint32_t pos) const;
  // The position of the next token tree, entering invisible groups and
  // leaving those whose content is used up; `scope_` at the end.
  uint32_t skip_invisible() const;

  const TokenBuffer* buffer_;
  uint32_t pos_;
  uint32_t scope_;
};

// Plain values rather than std::optional: the parser is the only user, and
// an optional of each would be instantiated for these two calls alone.
struct InvisibleGroup {
  static constexpr uint32_t kNotFound = UINT32_MAX;
  Cursor content;
  Cursor after;
  uint32_t entry;  // the group's entry in the buffer, or kNotFound
  bool found() const { return entry != kNotFound; }
};

// ---- implementation ----

inline TokenBuffer::TokenBuffer(const TokenStream& stream) {
  flatten(stream);
  entries_.push_back(Entry{Kind::End, false, nullptr, kNone});
  auto invisible = [this](uint32_t pos) {
    const Entry& entry = entries_[pos];
    if (entry.kind == Kind::Group) return entry.tree->group()->delimiter == Delimiter::None;
    if (entry.kind != Kind::End || entry.link == kNone) return false;
    return entries_[entry.link].tree->group()->delimiter == Delimiter::None;
  };
  for (auto pos = static_cast<uint32_t>(entries_.size()); pos-- > 0;) {
    entries_[pos].skip = invisible(pos) ? entries_[pos + 1].skip : pos;
  }
}

inline void TokenBuffer::flatten(const TokenStream& stream) {
  // A loop, not recursion: input may nest deeper than the stack would
  // allow. The groups being laid out are chained through the links of their
  // entries, and the tree after a group is the one after it in its stream.
  const TokenTree* next = stream.data();
  const TokenTree* end = next + stream.size();
  uint32_t open = kNone;  // the innermost group being laid out
  for (;;) {
    if (next == end) {
      if (open == kNone) return;
      uint32_t start = open;
      Entry& group = entries_[start];
      open = group.link;
      next = group.tree + 1;
      group.link = static_cast<uint32_t>(entries_.size());
      entries_.push_back(Entry{Kind::End, false, nullptr, start});
      const TokenStream& around = open == kNone ? stream : entries_[open].tree->group()->stream;
      end = around.data() + around.size();
      continue;
    }
    const TokenTree& tree = *next++;
    const Group* group = tree.group();
    if (group == nullptr) {
      entries_.push_back(Entry{Kind::Leaf, false, &tree, kNone});
      continue;
    }
    auto start = static_cast<uint32_t>(entries_.size());
    entries_.push_back(Entry{Kind::Group, false, &tree, open});
    open = start;
    next = group->stream.data();
    end = next + group->stream.size();
  }
}

inline bool TokenBuffer::enter_level() const {
  if (stack_budget_ == kBudgetNotAsked) stack_budget_ = stack_budget(stack_base_);
  uintptr_t here = stack_position();
  uintptr_t used = here < stack_base_ ? stack_base_ - here : here - stack_base_;
  if (nesting_ >= kMaxNesting || used > stack_budget_) {
    too_deep_ = true;
    return false;
  }
  ++nesting_;
  return true;
}

inline Cursor TokenBuffer::fail(Error error) const {
  error_ = std::move(error);
  return Cursor(this, Cursor::kFailed, Cursor::kFailed);
}

inline Cursor TokenBuffer::begin() const {
  return Cursor(this, 0, static_cast<uint32_t>(entries_.size() - 1));
}

inline bool Cursor::is_invisible_group(uint32_t pos) const {
  const Entry& entry = at(pos);
  return entry.kind == Kind::Group && entry.tree->group()->delimiter == Delimiter::None;
}

inline uint32_t Cursor::skip_invisible() const {
  // Inside the scope, an end entry can only close an invisible group that
  // was entered on the way: delimited groups are always stepped over whole.
  // The walk stops at the scope's end, which may itself close an invisible
  // group (the content of one taken alone).
  uint32_t pos = at(pos_).skip;
  return scope_ < pos ? scope_ : pos;
}

inline const TokenTree* Cursor::token() const {
  uint32_t pos = skip_invisible();
  return pos == scope_ ? nullptr : at(pos).tree;
}

inline Cursor Cursor::next() const {
  uint32_t pos = skip_invisible();
  const Entry& entry = at(pos);
  return Cursor(buffer_, entry.kind == Kind::Group ? entry.link + 1 : pos + 1, scope_);
}

inline Cursor Cursor::enter() const {
  uint32_t pos = skip_invisible();
  return Cursor(buffer_, pos + 1, at(pos).link);
}

inline Span Cursor::span() const {
  if (const TokenTree* tree = token()) return tree->span();
  uint32_t group = at(scope_).link;
  return group == TokenBuffer::kNone ? Span::call_site() : at(group).tree->span();
}

inline Cursor Cursor::past_empty_invisible_group() const {
  uint32_t pos = pos_;
  while (pos != scope_ && at(pos).kind == Kind::End) ++pos;
  if (pos == scope_ || !is_invisible_group(pos)) return *this;
  uint32_t end = at(pos).link;
  if (!Cursor(buffer_, pos + 1, end).eof()) return *this;
  return Cursor(buffer_, end + 1, scope_);
}

inline InvisibleGroup Cursor::invisible_group() const {
  uint32_t pos = pos_;
  while (pos != scope_ && at(pos).kind == Kind::End) ++pos;
  if (pos == scope_ || !is_invisible_group(pos)) {
    return InvisibleGroup{*this, *this, InvisibleGroup::kNotFound};
  }
  uint32_t end = at(pos).link;
  return InvisibleGroup{Cursor(buffer_, pos + 1, end), Cursor(buffer_, end + 1, scope_), pos};
}

inline TokenStream Cursor::until(Cursor end) const {
  // Invisible groups that close right where the range ends were used up by
  // it, however deeply they nest: `⟦⟦T⟧⟧` ends at the inner group's end.
  uint32_t stop = end.pos_;
  while (stop != end.scope_ && at(stop).kind == Kind::End) ++stop;
  TokenStream out;
  uint32_t pos = pos_;
  while (pos < stop) {
    const Entry& entry = at(pos);
    if (entry.kind == Kind::Group && entry.link < stop) {
      out.push_back(*entry.tree);
      pos = entry.link + 1;
    } else {
      // A leaf is copied; the end of an invisible group that began before
      // the range, and the start of one that goes on past it, are not trees
      // of the range.
      if (entry.kind == Kind::Leaf) out.push_back(*entry.tree);
      ++pos;
    }
  }
  return out;
}

}  // namespace zintel::syntax
