#include "host/wire_peer.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace zintel::host::wire {
namespace {

// Every encoded tree takes at least this many bytes, in either direction.
// Bounding the trees still owed by the bytes still unread keeps a hostile
// count from reserving memory the buffer could never fill.
constexpr uint64_t kMinTreeBytes = 2;

// Trees are numbered below Span::kMaxInputIndex, so that every span of
// every kind has a value of its own; the wire's spans (2 + n + i at most)
// then fit 32 bits too.
constexpr uint64_t kMaxInputTrees = Span::kMaxInputIndex;

// The characters the compiler accepts as punctuation.
bool is_punct_char(uint8_t c) {
  return c != 0 && std::strchr("=<>!~+-*/%^&|@.,;:#$?'", c) != nullptr;
}

// A byte of a string literal that needs no escape in any compiler's
// writing of it: printable ASCII but `"` and `\`.
bool is_plain_string_byte(uint8_t c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != '\\'; }

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const uint8_t c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra = 0;
    uint8_t lo = 0x80;
    uint8_t hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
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
    if (n - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k) {
      const uint8_t b = p[i + k];
      if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
    }
    i += extra + 1;
  }
  return true;
}

class Writer {
 public:
  Writer() : out_{kMagic[0], kMagic[1], kMagic[2], kVersion} {}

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
    if (data_[3] != kVersion) {
      fail("wire version " + std::to_string(data_[3]) + ", expected " + std::to_string(kVersion));
    }
    pos_ = kHeaderSize;
  }

  [[noreturn]] void fail(const std::string& why) const {
    throw WireError(std::string("malformed ") + what_ + ": " + why + " (at byte " +
                    std::to_string(pos_) + ")");
  }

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

  // A text, checked.
  std::string text() {
    uint32_t len = varint();
    if (len > remaining()) fail("text of ", len, " bytes overruns the buffer");
    std::string s(reinterpret_cast<const char*>(data_ + pos_), len);
    if (!is_utf8(s)) fail("text is not UTF-8");
    pos_ += len;
    return s;
  }

  // A text of one byte or more.
  std::string token_text() {
    std::string s = text();
    if (s.empty()) fail("empty token text");
    return s;
  }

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

// Reads a stream of trees in pre-order without recursion. `read_tree()`
// decodes the next tree; for a group with children it calls group_children
// first, and the group is filled with the trees that follow.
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
      const uint32_t children = pending_children_;
      if (children == 0) {
        current().push_back(std::move(tree));
      } else {
        pending_children_ = 0;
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
      reader_.fail("tree count ", count, " exceeds what the buffer can hold");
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

// decode_output; with `own_spans`, a span of input tree i is that tree's own
// span (and the mixed site located at it, located at that span).
TokenStream decode(const uint8_t* data, size_t size, const std::vector<const TokenTree*>& input,
                   bool own_spans) {
  Reader r(data, size, "output");
  StreamDecoder decoder(r);
  const uint64_t n = input.size();
  auto read_span = [&]() {
    const uint64_t raw = r.varint();
    if (raw == 0) return Span::call_site();
    if (raw == 1) return Span::mixed_site();
    if (raw - 2 < n) {
      const auto i = static_cast<uint32_t>(raw - 2);
      return own_spans ? input[i]->span() : Span::input(i);
    }
    if (raw - 2 - n < n) {
      const auto i = static_cast<uint32_t>(raw - 2 - n);
      return Span::mixed_site_at(own_spans ? input[i]->span() : Span::input(i));
    }
    r.fail("span out of range");
  };
  auto read_tree = [&]() -> TokenTree {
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
        return Ident(r.token_text(), span, tag == kRawIdent);
      }
      case kPunctAlone:
      case kPunctJoint: {
        Span span = read_span();
        return Punct(r.punct(), tag == kPunctJoint ? Spacing::Joint : Spacing::Alone, span);
      }
      case kLiteral: {
        Span span = read_span();
        return Literal(r.token_text(), span);
      }
      case kString: {
        Span span = read_span();
        std::string text = r.text();
        for (char c : text) {
          if (!is_plain_string_byte(static_cast<uint8_t>(c))) r.fail("string needs escapes");
        }
        return Literal('"' + text + '"', span);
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
  };
  return decoder.run(read_tree);
}

// The engine's reply buffer, given back when done with.
struct Reply {
  uint8_t* data = nullptr;
  size_t size = 0;
  Reply() = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { zintel_v1_free(data, size); }
  std::string text() const {
    return data ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
  }
};

}  // namespace

std::vector<uint8_t> encode_input(const TokenStream& stream, uint8_t flags) {
  Writer w;
  w.byte(flags);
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

TokenStream decode_input(const uint8_t* data, size_t size, uint8_t* flags) {
  Reader r(data, size, "input");
  const uint8_t given = r.byte();
  if ((given & ~kKnownFlags) != 0) r.fail("unknown flags ", given);
  if (flags != nullptr) *flags = given;
  StreamDecoder decoder(r);
  uint64_t next = 0;
  return decoder.run([&]() -> TokenTree {
    if (next >= kMaxInputTrees) r.fail("too many trees");
    const auto index = static_cast<uint32_t>(next++);
    const Span span = Span::input(index);
    const uint8_t tag = r.byte();
    switch (tag) {
      case kIdent:
      case kRawIdent: {
        Ident ident(r.token_text(), span, tag == kRawIdent);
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
        Literal literal(r.token_text(), span);
        literal.origin = index;
        return literal;
      }
      case kGroup: {
        Group group;
        group.delimiter = r.delimiter();
        decoder.group_children(r.varint());
        group.span = span;
        group.origin = index;
        return group;
      }
      default:
        r.bad_tag(tag);
    }
  });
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
  return decode(data, size, input, /*own_spans=*/false);
}

TokenStream expand(const TokenStream& item, uint8_t flags) {
  const std::vector<uint8_t> bytes = encode_input(item, flags);
  Reply reply;
  const uint32_t status = zintel_v1_expand(bytes.data(), bytes.size(), &reply.data, &reply.size);
  switch (status) {
    case kOk:
      return decode(reply.data, reply.size, preorder(item), /*own_spans=*/true);
    case kPanic:
      throw Panic{reply.text()};
    case kInternalError:
      // No buffer: there was no memory left for the message.
      throw std::runtime_error(reply.data ? reply.text() : "out of memory");
    default:
      throw std::runtime_error("unknown status " + std::to_string(status) + " from the engine");
  }
}

}  // namespace zintel::host::wire
