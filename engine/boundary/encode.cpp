#include "boundary/encode.h"

#include <cstdlib>
#include <cstring>

#include "boundary/quote.h"
#include "boundary/wire.h"
#include "front/lex.h"

namespace zintel {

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
  *top_ = Level{wire::kHeaderSize, 0};
  size_ = wire::kHeaderSize + 1;
}

Out::~Out() { std::free(bytes_); }

bool Out::grow(size_t more) {
  size_t cap = cap_ * 2;
  while (cap - size_ < more + 16) cap *= 2;
  auto* grown = static_cast<uint8_t*>(std::realloc(bytes_, cap));
  if (grown == nullptr) {
    fault_ = "out of memory";
    return false;
  }
  bytes_ = grown;
  cap_ = cap;
  return true;
}

namespace {

// A varint of two bytes or more; the callers write a one-byte one
// themselves, as nearly every one is.
uint8_t* put_long(uint8_t* p, uint32_t value) {
  while (value >= 0x80) {
    *p++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *p++ = static_cast<uint8_t>(value);
  return p;
}

}  // namespace

// Room for a tree of `more` bytes besides its tag, span and length (at most
// 16 bytes), counted at the current level.
bool Out::start(size_t more) {
  if (fault_ != nullptr || (cap_ - size_ < more + 16 && !grow(more))) return false;
  ++top_->count;
  return true;
}

// 0 the call site, 1 the mixed site, 2 + i input tree i, and 2 + n + i the
// mixed site located at input tree i.
uint8_t* Out::span(uint8_t* p, Span span) const {
  uint32_t raw = span.raw;
  if ((raw & Span::kLocated) != 0) raw = 2 + inputs_ + (raw & ~Span::kLocated);
  if (raw >= 0x80) return put_long(p, raw);
  *p++ = static_cast<uint8_t>(raw);
  return p;
}

// An identifier, literal or string: its tag, span, length and text.
void Out::token(uint8_t tag, Span at, Str text) {
  if (!start(text.size)) return;
  uint8_t* p = bytes_ + size_;
  *p++ = tag;
  p = span(p, at);
  if (text.size >= 0x80) {
    p = put_long(p, text.size);
  } else {
    *p++ = static_cast<uint8_t>(text.size);
  }
  if (text.size != 0) std::memcpy(p, text.data, text.size);
  size_ = static_cast<size_t>(p - bytes_) + text.size;
}

void Out::ident(Span at, Str text, bool raw) {
  token(raw ? wire::kRawIdent : wire::kIdent, at, text);
}

void Out::string(Span at, Str value, Arena& arena) {
  const auto* p = reinterpret_cast<const uint8_t*>(value.data);
  for (const auto* end = p + value.size; p != end; ++p) {
    const uint8_t c = *p;
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      Str source = string_literal_source(value, arena);
      if (source.data == nullptr) {
        fault_ = "out of memory";
        return;
      }
      token(wire::kLiteral, at, source);
      return;
    }
  }
  token(wire::kString, at, value);
}

void Out::punct(Span at, char c, bool joint) {
  if (!start(1)) return;
  uint8_t* p = bytes_ + size_;
  *p++ = joint ? wire::kPunctJoint : wire::kPunctAlone;
  p = span(p, at);
  *p++ = static_cast<uint8_t>(c);
  size_ = static_cast<size_t>(p - bytes_);
}

void Out::open(Delimiter delimiter, Span at) {
  if (!start(2)) return;
  if (top_ == levels_ + kMaxDepth - 1) {
    fault_ = "output groups nested too deeply";
    return;
  }
  uint8_t* p = bytes_ + size_;
  *p++ = wire::kGroup;
  *p++ = static_cast<uint8_t>(delimiter);
  p = span(p, at);
  size_ = static_cast<size_t>(p - bytes_);
  *++top_ = Level{size_, 0};
  ++size_;  // the count, once it is known
}

void Out::close() {
  if (fault_ != nullptr) return;
  if (top_ == levels_) {
    fault_ = "output group closed that was not open";
    return;
  }
  settle(*top_--);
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
  if (cap_ - size_ < more + 16 && !grow(more)) return;
  uint8_t* from = bytes_ + level.at + 1;
  std::memmove(from + more, from, size_ - (level.at + 1));
  put_long(bytes_ + level.at, count);
  size_ += more;
}

void Out::put(const Quote& quote) {
  if (fault_ != nullptr || (cap_ - size_ < quote.size && !grow(quote.size))) return;
  std::memcpy(bytes_ + size_, quote.bytes, quote.size);
  // Where the template's bytes begin: a count that needs more than its
  // byte moves the bytes after it along.
  size_t at = size_;
  size_ += quote.size;
  for (uint32_t i = 0; i < quote.count; ++i) {
    const Quote::Piece& piece = quote.pieces[i];
    top_->count += piece.trees;
    if (piece.then == Quote::kOpen) {
      if (top_ == levels_ + kMaxDepth - 1) {
        fault_ = "output groups nested too deeply";
        return;
      }
      *++top_ = Level{at + piece.end - 1, 0};
    } else if (piece.then == Quote::kClose) {
      const size_t size = size_;
      close();
      if (fault_ != nullptr) return;
      at += size_ - size;
    }
  }
}

void Out::ref(uint32_t index) {
  if (!start(0)) return;
  uint8_t* p = bytes_ + size_;
  *p++ = wire::kReference;
  if (index >= 0x80) {
    p = put_long(p, index);
  } else {
    *p++ = static_cast<uint8_t>(index);
  }
  size_ = static_cast<size_t>(p - bytes_);
}

bool Out::take(uint8_t*& data, size_t& size) {
  if (fault_ == nullptr && top_ != levels_) fault_ = "output group left open";
  if (fault_ != nullptr) return false;
  settle(levels_[0]);
  if (fault_ != nullptr) return false;
  data = bytes_;
  size = size_;
  bytes_ = nullptr;
  return true;
}

Str Out::fault() const { return str(fault_ == nullptr ? "" : fault_); }

}  // namespace zintel
