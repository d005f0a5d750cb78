#include "boundary/encode.h"

#include <cstdlib>
#include <cstring>

#include "boundary/quote.h"
#include "boundary/wire.h"

namespace zintel::v2 {

Out::Out(uint32_t inputs, size_t room) : inputs_(inputs) {
  cap_ = room < 64 ? 64 : room;
  bytes_ = static_cast<uint8_t*>(std::malloc(cap_));
  if (bytes_ == nullptr) {
    fault_ = "out of memory";
    cap_ = 0;
    return;
  }
  bytes_[0] = wire::kMagic[0];
  bytes_[1] = wire::kMagic[1];
  bytes_[2] = wire::kMagic[2];
  bytes_[3] = wire::kVersion;
  // The whole reply is the outermost level: its count byte follows the
  // header.
  levels_[0] = Level{wire::kHeaderSize, 0};
  depth_ = 1;
  size_ = wire::kHeaderSize + 1;
}

Out::~Out() { std::free(bytes_); }

// The writes below are the hot path of every expansion: `inline` is what
// makes g++ at -Og inline them into it.
inline bool Out::reserve(size_t more) {
  // A tag, a span and a length take at most 11 bytes besides the text.
  return fault_ == nullptr && (cap_ - size_ >= more + 11 || grow(more));
}

bool Out::grow(size_t more) {
  size_t cap = cap_ * 2;
  while (cap - size_ < more + 11) cap *= 2;
  auto* grown = static_cast<uint8_t*>(std::realloc(bytes_, cap));
  if (grown == nullptr) {
    fault_ = "out of memory";
    return false;
  }
  bytes_ = grown;
  cap_ = cap;
  return true;
}

inline bool Out::start(size_t more, uint8_t tag) {
  if (!reserve(more)) return false;
  ++levels_[depth_ - 1].count;
  bytes_[size_++] = tag;
  return true;
}

inline void Out::varint(uint32_t value) {
  while (value >= 0x80) {
    bytes_[size_++] = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  bytes_[size_++] = static_cast<uint8_t>(value);
}

// 0 the call site, 1 the mixed site, 2 + i input tree i, and 2 + n + i the
// mixed site located at input tree i.
inline void Out::span(Span span) {
  uint32_t raw = span.raw;
  if (span.is_located()) raw = 2 + inputs_ + (raw & ~Span::kLocated);
  varint(raw);
}

void Out::ident(Span at, Str text, bool raw) {
  if (!start(text.size, raw ? wire::kRawIdent : wire::kIdent)) return;
  span(at);
  varint(text.size);
  std::memcpy(bytes_ + size_, text.data, text.size);
  size_ += text.size;
}

void Out::punct(Span at, char c, bool joint) {
  if (!start(1, joint ? wire::kPunctJoint : wire::kPunctAlone)) return;
  span(at);
  bytes_[size_++] = static_cast<uint8_t>(c);
}

void Out::literal(Span at, Str source) {
  if (!start(source.size, wire::kLiteral)) return;
  span(at);
  varint(source.size);
  std::memcpy(bytes_ + size_, source.data, source.size);
  size_ += source.size;
}

bool Out::plain_string(Span at, Str value) {
  const auto* p = reinterpret_cast<const uint8_t*>(value.data);
  for (const auto* end = p + value.size; p != end; ++p) {
    if (*p < 0x20 || *p > 0x7E || *p == '"' || *p == '\\') return false;
  }
  if (!start(value.size, wire::kString)) return true;
  span(at);
  varint(value.size);
  if (value.size != 0) std::memcpy(bytes_ + size_, value.data, value.size);
  size_ += value.size;
  return true;
}

void Out::open(Delimiter delimiter, Span at) {
  if (!start(2, wire::kGroup)) return;
  if (depth_ == kMaxDepth) {
    fault_ = "output groups nested too deeply";
    return;
  }
  bytes_[size_++] = static_cast<uint8_t>(delimiter);
  span(at);
  levels_[depth_++] = Level{size_, 0};
  ++size_;  // the count, once it is known
}

void Out::close() {
  if (fault_ != nullptr) return;
  if (depth_ <= 1) {
    fault_ = "output group closed that was not open";
    return;
  }
  settle(levels_[--depth_]);
}

void Out::settle(Level level) {
  uint32_t count = level.count;
  if (count < 0x80) {
    bytes_[level.at] = static_cast<uint8_t>(count);
    return;
  }
  // The count takes more than its byte: the level's trees move along.
  size_t more = 0;
  for (uint32_t v = count; v >= 0x80; v >>= 7) ++more;
  if (!reserve(more)) return;
  uint8_t* from = bytes_ + level.at + 1;
  std::memmove(from + more, from, size_ - (level.at + 1));
  size_t end = size_ + more;
  size_ = level.at;
  varint(count);
  size_ = end;
}

void Out::put(const Quote& quote) {
  // The pieces, and the groups opened between them.
  if (!reserve(quote.size + 8 * quote.count)) return;
  for (uint32_t i = 0; i < quote.count; ++i) {
    const Quote::Piece& piece = quote.pieces[i];
    const uint32_t size = piece.end - piece.begin;
    std::memcpy(bytes_ + size_, quote.bytes + piece.begin, size);
    size_ += size;
    levels_[depth_ - 1].count += piece.trees;
    switch (piece.then) {
      case Quote::kNothing:
        break;
      case Quote::kClose:
        close();
        break;
      default:
        open(static_cast<Delimiter>(piece.then - Quote::kOpenParenthesis), Span{quote.span});
        break;
    }
  }
}

void Out::ref(uint32_t index) {
  if (!start(0, wire::kReference)) return;
  varint(index);
}

bool Out::take(uint8_t*& data, size_t& size) {
  if (fault_ == nullptr && depth_ != 1) fault_ = "output group left open";
  if (fault_ != nullptr) return false;
  settle(levels_[0]);
  if (fault_ != nullptr) return false;
  data = bytes_;
  size = size_;
  bytes_ = nullptr;
  return true;
}

Str Out::fault() const { return str(fault_ == nullptr ? "" : fault_); }

}  // namespace zintel::v2
