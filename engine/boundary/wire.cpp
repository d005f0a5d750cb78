#include "boundary/wire.h"

#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace zintel::wire {
namespace {

// Trees are numbered with 32-bit indices, and Span::input(i) = i + 2 and the
// origin i must not collide with kNoOrigin.
constexpr uint64_t kMaxInputTrees = uint64_t{UINT32_MAX} - 2;

// Every encoded tree takes at least this many bytes, in either direction.
// Bounding the trees still owed by the bytes still unread keeps a hostile
// count from reserving memory the buffer could never fill.
constexpr uint64_t kMinTreeBytes = 2;

// The characters the compiler accepts as punctuation.
bool is_punct_char(uint8_t c) {
  return c != 0 && std::strchr("=<>!~+-*/%^&|@.,;:#$?'", c) != nullptr;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<uint8_t>(s[i]);
    size_t extra = 0;
    uint8_t lo = 0x80;
    uint8_t hi = 0xBF;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (s.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      auto b = static_cast<uint8_t>(s[i + k]);
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
    }
    i += extra + 1;
  }
  return true;
}

class Writer {
 public:
  Writer() {
    out_.insert(out_.end(), std::begin(kMagic), std::end(kMagic));
    out_.push_back(kVersion);
  }

  void byte(uint8_t b) { out_.push_back(b); }

  void varint(uint64_t value) {
    if (value > UINT32_MAX) throw WireError("value too large for the wire form");
    while (value >= 0x80) {
      out_.push_back(static_cast<uint8_t>(value | 0x80));
      value >>= 7;
    }
    out_.push_back(static_cast<uint8_t>(value));
  }

  void text(std::string_view s) {
    varint(s.size());
    out_.insert(out_.end(), s.begin(), s.end());
  }

  std::vector<uint8_t> take() { return std::move(out_); }

 private:
  std::vector<uint8_t> out_;
};

class Reader {
 public:
  // `what` names the buffer in messages ("input", "output").
  Reader(const uint8_t* data, size_t size, const char* what)
      : data_(data), size_(data ? size : 0), what_(what) {
    if (size_ < kHeaderSize || std::memcmp(data_, kMagic, sizeof kMagic) != 0) {
      fail("no wire header");
    }
    if (data_[3] != kVersion) fail("wire version " + std::to_string(data_[3]) + ", expected 1");
    pos_ = kHeaderSize;
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw WireError(std::string("malformed ") + what_ + ": " + why + " (at byte " +
                    std::to_string(pos_) + ")");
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

  std::string text() {
    uint32_t len = varint();
    if (len > remaining()) fail("text of " + std::to_string(len) + " bytes overruns the buffer");
    std::string s(reinterpret_cast<const char*>(data_ + pos_), len);
    if (!is_utf8(s)) fail("text is not UTF-8");
    pos_ += len;
    return s;
  }

  std::string nonempty_text() {
    std::string s = text();
    if (s.empty()) fail("empty token text");
    return s;
  }

  char punct() {
    uint8_t c = byte();
    if (!is_punct_char(c)) fail("bad punctuation character " + std::to_string(c));
    return static_cast<char>(c);
  }

  Delimiter delimiter() {
    uint8_t d = byte();
    if (d > static_cast<uint8_t>(Delimiter::None)) fail("bad delimiter " + std::to_string(d));
    return static_cast<Delimiter>(d);
  }

  [[noreturn]] void bad_tag(uint8_t tag) {
    --pos_;
    fail("bad tag " + std::to_string(tag));
  }

  void finish() const {
    if (pos_ != size_) fail(std::to_string(remaining()) + " bytes after the stream");
  }

 private:
  const uint8_t* data_;
  size_t size_;
  const char* what_;
  size_t pos_ = 0;
};

// Reads a stream of trees in pre-order without recursion. `read_tree`
// decodes the next tree; for a group with children it returns the child
// count, and the group is filled with the trees that follow.
class StreamDecoder {
 public:
  explicit StreamDecoder(Reader& reader) : reader_(reader) {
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
        stack_.pop_back();
        current().push_back(std::move(done));
      }
      --remaining();
      --owed_;
      TokenTree tree = read_tree();
      const Group* group = tree.group();
      uint32_t children = group ? pending_children_ : 0;
      pending_children_ = 0;
      if (children == 0) {
        current().push_back(std::move(tree));
      } else {
        stack_.push_back(Frame{std::move(*tree.group()), children});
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
  };

  void owe(uint32_t count) {
    owed_ += count;
    if (owed_ > reader_.remaining() / kMinTreeBytes) {
      reader_.fail("tree count " + std::to_string(count) + " exceeds what the buffer can hold");
    }
  }

  TokenStream& current() { return stack_.empty() ? root_ : stack_.back().group.stream; }
  uint32_t& remaining() { return stack_.empty() ? root_remaining_ : stack_.back().remaining; }

  Reader& reader_;
  TokenStream root_;
  uint32_t root_remaining_ = 0;
  std::vector<Frame> stack_;
  uint64_t owed_ = 0;  // trees announced by counts and not yet read
  uint32_t pending_children_ = 0;
};

}  // namespace

std::vector<uint8_t> encode_input(const TokenStream& stream) {
  Writer w;
  w.varint(stream.size());
  for_each_preorder(stream, [&w](const TokenTree& tree) {
    if (const Ident* ident = tree.ident()) {
      w.byte(ident->raw ? kRawIdent : kIdent);
      w.text(ident->text);
    } else if (const Punct* punct = tree.punct()) {
      w.byte(punct->spacing == Spacing::Joint ? kPunctJoint : kPunctAlone);
      w.byte(static_cast<uint8_t>(punct->ch));
    } else if (const Literal* literal = tree.literal()) {
      w.byte(kLiteral);
      w.text(literal->text);
    } else if (const Group* group = tree.group()) {
      w.byte(kGroup);
      w.byte(static_cast<uint8_t>(group->delimiter));
      w.varint(group->stream.size());
    }
    return true;
  });
  return w.take();
}

TokenStream decode_input(const uint8_t* data, size_t size) {
  Reader r(data, size, "input");
  StreamDecoder decoder(r);
  uint64_t next = 0;
  return decoder.run([&]() -> TokenTree {
    if (next >= kMaxInputTrees) r.fail("too many trees");
    auto index = static_cast<uint32_t>(next++);
    Span span = Span::input(index);
    uint8_t tag = r.byte();
    switch (tag) {
      case kIdent:
      case kRawIdent: {
        Ident ident(r.nonempty_text(), span, tag == kRawIdent);
        ident.origin = index;
        return ident;
      }
      case kPunctAlone:
      case kPunctJoint: {
        Punct punct(r.punct(), tag == kPunctJoint ? Spacing::Joint : Spacing::Alone, span);
        punct.origin = index;
        return punct;
      }
      case kLiteral: {
        Literal literal(r.nonempty_text(), span);
        literal.origin = index;
        return literal;
      }
      case kGroup: {
        Delimiter delimiter = r.delimiter();
        decoder.group_children(r.varint());
        Group group(delimiter, {}, span);
        group.origin = index;
        return group;
      }
      default:
        r.bad_tag(tag);
    }
  });
}

namespace {

// The same token, at the same span (a group's trees aside).
bool same_token(const TokenTree& a, const TokenTree& b) {
  if (a.kind() != b.kind() || a.span() != b.span()) return false;
  if (const Ident* x = a.ident()) return x->text == b.ident()->text && x->raw == b.ident()->raw;
  if (const Punct* x = a.punct()) return x->ch == b.punct()->ch && x->spacing == b.punct()->spacing;
  if (const Literal* x = a.literal()) return x->text == b.literal()->text;
  return a.group()->delimiter == b.group()->delimiter;
}

// The trees of `stream` that claim to be copies of input trees but are not
// what they were: changed after they were copied, or holding trees that are
// not the input's own. Such a tree must go out as what it is now, not as a
// reference, or the compiler would get the original while the host prints
// the change. One pass, children before their group.
std::unordered_set<const TokenTree*> changed_copies(const TokenStream& stream,
                                                    const std::vector<const TokenTree*>& input) {
  std::unordered_set<const TokenTree*> changed;
  auto finish = [&](const TokenTree& tree) {
    uint32_t origin = tree.origin();
    if (origin == kNoOrigin || origin >= input.size()) return;
    const TokenTree& original = *input[origin];
    bool same = same_token(tree, original);
    if (same && tree.group()) {
      const TokenStream& now = tree.group()->stream;
      const TokenStream& then = original.group()->stream;
      same = now.size() == then.size();
      for (size_t i = 0; same && i < now.size(); ++i) {
        same = now[i].origin() == then[i].origin() && changed.count(&now[i]) == 0;
      }
    }
    if (!same) changed.insert(&tree);
  };
  struct Frame {
    const TokenStream* trees;
    size_t next;
    const TokenTree* owner;
  };
  std::vector<Frame> stack{{&stream, 0, nullptr}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.trees->size()) {
      const TokenTree* owner = top.owner;
      stack.pop_back();
      if (owner != nullptr) finish(*owner);
      continue;
    }
    const TokenTree& tree = (*top.trees)[top.next++];
    if (const Group* group = tree.group(); group && !group->stream.empty()) {
      stack.push_back(Frame{&group->stream, 0, &tree});
    } else {
      finish(tree);
    }
  }
  return changed;
}

}  // namespace

std::vector<uint8_t> encode_output(const TokenStream& stream,
                                   const std::vector<const TokenTree*>& input) {
  const size_t input_count = input.size();
  const std::unordered_set<const TokenTree*> changed = changed_copies(stream, input);
  Writer w;
  auto write_span = [&](Span span) {
    if (span.is_input() && span.input_index() >= input_count) {
      throw WireError("span of input tree " + std::to_string(span.input_index()) + " of only " +
                      std::to_string(input_count));
    }
    w.varint(span.raw());
  };
  w.varint(stream.size());
  for_each_preorder(stream, [&](const TokenTree& tree) {
    uint32_t origin = tree.origin();
    if (origin != kNoOrigin && changed.count(&tree) == 0) {
      if (origin >= input_count) {
        throw WireError("reference to input tree " + std::to_string(origin) + " of only " +
                        std::to_string(input_count));
      }
      w.byte(kReference);
      w.varint(origin);
      return false;  // the crate's copy brings its children along
    }
    if (const Ident* ident = tree.ident()) {
      w.byte(ident->raw ? kRawIdent : kIdent);
      write_span(ident->span);
      w.text(ident->text);
    } else if (const Punct* punct = tree.punct()) {
      w.byte(punct->spacing == Spacing::Joint ? kPunctJoint : kPunctAlone);
      write_span(punct->span);
      w.byte(static_cast<uint8_t>(punct->ch));
    } else if (const Literal* literal = tree.literal()) {
      w.byte(kLiteral);
      write_span(literal->span);
      w.text(literal->text);
    } else if (const Group* group = tree.group()) {
      w.byte(kGroup);
      w.byte(static_cast<uint8_t>(group->delimiter));
      write_span(group->span);
      w.varint(group->stream.size());
    }
    return true;
  });
  return w.take();
}

std::vector<const TokenTree*> preorder(const TokenStream& stream) {
  std::vector<const TokenTree*> table;
  for_each_preorder(stream, [&table](const TokenTree& tree) {
    table.push_back(&tree);
    return true;
  });
  return table;
}

TokenStream decode_output(const uint8_t* data, size_t size,
                          const std::vector<const TokenTree*>& input) {
  Reader r(data, size, "output");
  StreamDecoder decoder(r);
  auto read_span = [&]() {
    uint32_t raw = r.varint();
    Span span = Span::from_raw(raw);
    if (span.is_input() && span.input_index() >= input.size()) r.fail("span out of range");
    return span;
  };
  return decoder.run([&]() -> TokenTree {
    uint8_t tag = r.byte();
    switch (tag) {
      case kReference: {
        uint32_t index = r.varint();
        if (index >= input.size()) r.fail("reference out of range");
        return *input[index];
      }
      case kIdent:
      case kRawIdent: {
        Span span = read_span();
        return Ident(r.nonempty_text(), span, tag == kRawIdent);
      }
      case kPunctAlone:
      case kPunctJoint: {
        Span span = read_span();
        return Punct(r.punct(), tag == kPunctJoint ? Spacing::Joint : Spacing::Alone, span);
      }
      case kLiteral: {
        Span span = read_span();
        return Literal(r.nonempty_text(), span);
      }
      case kGroup: {
        Delimiter delimiter = r.delimiter();
        Span span = read_span();
        decoder.group_children(r.varint());
        return Group(delimiter, {}, span);
      }
      default:
        r.bad_tag(tag);
    }
  });
}

}  // namespace zintel::wire
