// The pieces both sides of the wire form are written with: the engine's
// decoding of its input and encoding of its output (wire.cpp), and the
// crate's side that tests and tools speak to the engine with (host/, which
// the macro never compiles).
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "boundary/wire.h"
#include "front/lex.h"

namespace zintel::wire {

// Every encoded tree takes at least this many bytes, in either direction.
// Bounding the trees still owed by the bytes still unread keeps a hostile
// count from reserving memory the buffer could never fill.
inline constexpr uint64_t kMinTreeBytes = 2;

// The characters the compiler accepts as punctuation (front/lex.h).
inline bool is_punct_char(uint8_t c) { return v2::is_punct_char(c); }

// A byte of a string literal that needs no escape in any compiler's
// writing of it: printable ASCII but `"` and `\`.
inline bool is_plain_string_byte(uint8_t c) {
  return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\';
}

// Strict UTF-8 (front/lex.h).
inline bool is_utf8(std::string_view s) {
  return v2::is_utf8(v2::Str{s.data(), static_cast<uint32_t>(s.size())});
}

// Writes through a cursor into spare room that grows by doubling: the
// engine is built without the inlining that would make each push_back of a
// vector as cheap.
class Writer {
 public:
  Writer() {
    grow(kHeaderSize);
    *pos_++ = kMagic[0];
    *pos_++ = kMagic[1];
    *pos_++ = kMagic[2];
    *pos_++ = kVersion;
  }

  void byte(uint8_t b) {
    if (pos_ == end_) grow(1);
    *pos_++ = b;
  }

  void varint(uint64_t value) {
    if (value > UINT32_MAX) throw WireError("value too large for the wire form");
    if (end_ - pos_ < 5) grow(5);
    put_long(static_cast<uint32_t>(value));
  }

  void text(std::string_view s) {
    const size_t len = s.size();
    varint(len);
    if (static_cast<size_t>(end_ - pos_) < len) grow(len);
    if (len != 0) std::memcpy(pos_, s.data(), len);
    pos_ += len;
  }

  // Whole trees of the output, each in one call: the engine is built at
  // -Og, which inlines next to nothing, and a call per byte written shows.
  // `span` is the span's raw value.

  // An identifier or a literal: the tag, the span and the text.
  void token(uint8_t tag, uint32_t span, std::string_view text) {
    const size_t len = text.size();
    if (len > UINT32_MAX) throw WireError("value too large for the wire form");
    if (static_cast<size_t>(end_ - pos_) < 11 + len) grow(11 + len);
    *pos_++ = tag;
    if (span < 0x80) {
      *pos_++ = static_cast<uint8_t>(span);
    } else {
      put_long(span);
    }
    if (static_cast<uint32_t>(len) < 0x80) {
      *pos_++ = static_cast<uint8_t>(static_cast<uint32_t>(len));
    } else {
      put_long(static_cast<uint32_t>(len));
    }
    if (len != 0) std::memcpy(pos_, text.data(), len);
    pos_ += len;
  }

  void punct(uint8_t tag, uint32_t span, uint8_t ch) {
    if (end_ - pos_ < 7) grow(7);
    *pos_++ = tag;
    if (span < 0x80) {
      *pos_++ = static_cast<uint8_t>(span);
    } else {
      put_long(span);
    }
    *pos_++ = ch;
  }

  void group(uint8_t delimiter, uint32_t span, size_t count) {
    if (count > UINT32_MAX) throw WireError("value too large for the wire form");
    if (end_ - pos_ < 12) grow(12);
    *pos_++ = kGroup;
    *pos_++ = delimiter;
    if (span < 0x80) {
      *pos_++ = static_cast<uint8_t>(span);
    } else {
      put_long(span);
    }
    if (static_cast<uint32_t>(count) < 0x80) {
      *pos_++ = static_cast<uint8_t>(static_cast<uint32_t>(count));
    } else {
      put_long(static_cast<uint32_t>(count));
    }
  }

  void reference(uint32_t index) {
    if (end_ - pos_ < 6) grow(6);
    *pos_++ = kReference;
    if (index < 0x80) {
      *pos_++ = static_cast<uint8_t>(index);
    } else {
      put_long(index);
    }
  }

  std::vector<uint8_t> take() {
    out_.resize(static_cast<size_t>(pos_ - out_.data()));
    pos_ = end_ = nullptr;
    return std::move(out_);
  }

 private:
  // Room for `more` bytes past the cursor.
  void grow(size_t more) {
    const size_t used = out_.empty() ? 0 : static_cast<size_t>(pos_ - out_.data());
    size_t size = out_.size() < 256 ? 256 : out_.size();
    while (size - used < more) size *= 2;
    out_.resize(size);
    pos_ = out_.data() + used;
    end_ = out_.data() + size;
  }

  // A varint into room made before. The per-tree writers call it only for
  // those of two bytes or more, and write a one-byte varint themselves.
  void put_long(uint32_t value) {
    while (value >= 0x80) {
      *pos_++ = static_cast<uint8_t>(value | 0x80);
      value >>= 7;
    }
    *pos_++ = static_cast<uint8_t>(value);
  }

  std::vector<uint8_t> out_;
  uint8_t* pos_ = nullptr;
  uint8_t* end_ = nullptr;
};

class Reader {
 public:
  // `what` names the buffer in messages ("input", "output").
  Reader(const uint8_t* data, size_t size, const char* what)
      : data_(data), size_(data ? size : 0), what_(what) {
    if (size_ < kHeaderSize || std::memcmp(data_, kMagic, sizeof kMagic) != 0) {
      fail("no wire header");
    }
    if (data_[3] != kVersion) {
      fail("wire version " + std::to_string(data_[3]) + ", expected " + std::to_string(kVersion));
    }
    pos_ = kHeaderSize;
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw WireError(std::string("malformed ") + what_ + ": " + why + " (at byte " +
                    std::to_string(pos_) + ")");
  }

  // `before`, the number in decimal, `after`: one place that writes numbers
  // into messages, rather than every check.
  [[noreturn]] void fail(const char* before, uint64_t number, const char* after = "") const {
    fail(before + std::to_string(number) + after);
  }

  size_t remaining() const { return size_ - pos_; }

  uint8_t byte() {
    if (pos_ >= size_) fail("truncated");
    return data_[pos_++];
  }

  uint32_t varint() {
    uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
      uint8_t b = byte();
      if (shift == 28 && (b & 0xF0) != 0) fail("varint overflow");
      value |= uint64_t{b & 0x7Fu} << shift;
      if ((b & 0x80) == 0) break;
    }
    return static_cast<uint32_t>(value);
  }

  // A text, checked, as a view of the buffer.
  std::string_view text_view() {
    uint32_t len = varint();
    if (len > remaining()) fail("text of ", len, " bytes overruns the buffer");
    std::string_view s(reinterpret_cast<const char*>(data_ + pos_), len);
    if (!is_utf8(s)) fail("text is not UTF-8");
    pos_ += len;
    return s;
  }

  std::string text() { return std::string(text_view()); }

  // A text of one byte or more, as a view of the buffer.
  std::string_view token_text() {
    std::string_view s = text_view();
    if (s.empty()) fail("empty token text");
    return s;
  }

  std::string nonempty_text() { return std::string(token_text()); }

  char punct() {
    uint8_t c = byte();
    if (!is_punct_char(c)) fail("bad punctuation character ", c);
    return static_cast<char>(c);
  }

  Delimiter delimiter() {
    uint8_t d = byte();
    if (d > static_cast<uint8_t>(Delimiter::None)) fail("bad delimiter ", d);
    return static_cast<Delimiter>(d);
  }

  [[noreturn]] void bad_tag(uint8_t tag) {
    --pos_;
    fail("bad tag ", tag);
  }

  void finish() const {
    if (pos_ != size_) fail("", remaining(), " bytes after the stream");
  }

 private:
  const uint8_t* data_;
  size_t size_;
  const char* what_;
  size_t pos_ = 0;
};

// Reads a stream of trees in pre-order without recursion. `read_tree(into)`
// decodes the next tree and appends it to `into`, in place; for a group
// with children it calls group_children, and the group is filled with the
// trees that follow.
class StreamDecoder {
 public:
  // With a `table`, the decoder also lists every tree it reads in
  // pre-order, where it ends up: each stream has the room its count asks
  // for from the start, so no tree moves once it is in its stream.
  explicit StreamDecoder(Reader& reader, std::vector<const TokenTree*>* table = nullptr)
      : reader_(reader), table_(table) {
    uint32_t count = reader_.varint();
    owe(count);
    root_.reserve(count);
    root_remaining_ = count;
  }

  template <class ReadTree>
  TokenStream run(ReadTree read_tree) {
    for (;;) {
      while (remaining() == 0) {
        if (stack_.empty()) {
          reader_.finish();
          return std::move(root_);
        }
        Group done = std::move(stack_.back().group);
        const size_t index = stack_.back().index;
        stack_.pop_back();
        TokenStream& into = current();
        into.push_back(std::move(done));
        if (table_ != nullptr) (*table_)[index] = &into.back();
      }
      --remaining();
      --owed_;
      TokenStream& into = current();
      read_tree(into);
      const uint32_t children = pending_children_;
      if (children == 0) {
        if (table_ != nullptr) table_->push_back(&into.back());
      } else {
        pending_children_ = 0;
        Group group = std::move(*into.back().group());
        into.pop_back();
        size_t index = 0;
        if (table_ != nullptr) {
          index = table_->size();
          table_->push_back(nullptr);  // filled in once the group is whole
        }
        stack_.push_back(Frame{std::move(group), children, index});
        stack_.back().group.stream.reserve(children);
      }
    }
  }

  // Called by `read_tree` for a group: the number of its children.
  void group_children(uint32_t count) {
    owe(count);
    pending_children_ = count;
  }

 private:
  struct Frame {
    Group group;
    uint32_t remaining;
    size_t index;  // in the table
  };

  void owe(uint32_t count) {
    owed_ += count;
    if (owed_ > reader_.remaining() / kMinTreeBytes) {
      reader_.fail("tree count ", count, " exceeds what the buffer can hold");
    }
  }

  TokenStream& current() { return stack_.empty() ? root_ : stack_.back().group.stream; }
  uint32_t& remaining() { return stack_.empty() ? root_remaining_ : stack_.back().remaining; }

  Reader& reader_;
  std::vector<const TokenTree*>* table_;
  TokenStream root_;
  uint32_t root_remaining_ = 0;
  std::vector<Frame> stack_;
  uint64_t owed_ = 0;  // trees announced by counts and not yet read
  uint32_t pending_children_ = 0;
};

}  // namespace zintel::wire
