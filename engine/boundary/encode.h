// The reply's bytes, written as the derive emits its trees (wire.h has the
// form). Nothing is built first and encoded after: each tree goes straight
// into the buffer the crate receives.
//
// A group's child count comes before its children on the wire, and is known
// only once the group closes: open() leaves one byte for it and close()
// fills it in, moving the group's bytes along in the rare case that the
// count needs more. The counts are then as short as they can be, as the
// crate's own decoder expects of no one but reads either way.
//
// Running out of memory is remembered, not returned by each write: the
// writes after it do nothing, and take() reports it once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/arena.h"
#include "base/span.h"
#include "base/str.h"
#include "front/tokens.h"

namespace zintel {

struct Quote;

class Out {
 public:
  // `inputs` trees came in: references and input spans name one of them.
  // `room` is a first guess at the reply's size.
  Out(uint32_t inputs, size_t room);
  ~Out();
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void ident(Span span, Str text, bool raw);
  void punct(Span span, char c, bool joint);
  // A string literal whose value is `value`. When every byte of it is
  // printable ASCII other than `"` and `\`, which no writing of it
  // escapes, the crate builds it from the value; any other goes as its
  // source, escaped as Rust's `{:?}` writes a string where it must be
  // (its text in `arena`).
  void string(Span span, Str value, Arena& arena);
  void open(Delimiter delimiter, Span span);
  void close();
  // The trees of a template (quote.h).
  void put(const Quote& quote);
  // Input tree `index`, whole: the crate hands back its own tree.
  void ref(uint32_t index);

  // The finished reply (a malloc'd buffer that is now the caller's), or
  // false when memory ran out or the groups did not balance; fault() says
  // which.
  bool take(uint8_t*& data, size_t& size);
  Str fault() const;

 private:
  // The groups open around the next tree (the whole reply is the first):
  // where each one's count byte is, and its trees so far. Only the
  // derive's own groups open here, never the input's, so the depth is the
  // templates'.
  static constexpr uint32_t kMaxDepth = 16;
  struct Level {
    size_t at;
    uint32_t count;
  };

  bool start(size_t more);
  bool grow(size_t more);
  uint8_t* span(uint8_t* p, Span span) const;
  void token(uint8_t tag, Span span, Str text);
  // Writes a level's count into its byte, once the level is closed.
  void settle(Level level);

  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
  size_t cap_ = 0;
  uint32_t inputs_;
  // Null while all is well; once set, writes do nothing.
  const char* fault_ = nullptr;
  Level levels_[kMaxDepth];
  Level* top_ = levels_;  // the innermost
};

}  // namespace zintel
