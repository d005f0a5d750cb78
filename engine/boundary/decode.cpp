// The wire input read straight into the token array: one pass, no tree is
// built, texts stay where they are in the request bytes.
#include "boundary/decode.h"

#include <cstring>

#include "base/compiler.h"
#include "boundary/wire.h"
#include "front/lex.h"

namespace zintel {
namespace {

using namespace ::zintel::wire;

// Every encoded tree takes at least this many bytes. Bounding the trees
// still owed by the bytes still unread keeps a hostile count from reserving
// memory the buffer could never fill.
constexpr uint64_t kMinTreeBytes = 2;
// Trees are numbered below Span::kMaxInputIndex, so that every span of
// every kind has a value of its own.
constexpr uint32_t kMaxInputTrees = Span::kMaxInputIndex;

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
  Arena& arena;
  Failure& fail;
};

// "malformed input: <before><number><after> (at byte <pos>)"; a number of
// UINT64_MAX is left out.
ZINTEL_COLD bool malformed(Reader& r, const char* before, uint64_t number = UINT64_MAX,
                           const char* after = "") {
  char digits[2][24];
  auto decimal = [&](uint64_t n, char* buffer) {
    char* end = buffer + 23;
    char* at = end;
    do {
      *--at = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0);
    return Str{at, static_cast<uint32_t>(end - at)};
  };
  Str parts[] = {str("malformed input: "),
                 str(before),
                 number == UINT64_MAX ? Str{"", 0} : decimal(number, digits[0]),
                 str(after),
                 str(" (at byte "),
                 decimal(r.pos, digits[1]),
                 str(")")};
  Str text = r.arena.concat(parts, 7);
  return fail_internal(r.fail, text.data != nullptr ? text : str("out of memory"));
}

// Unsigned LEB128 of at most 32 bits, padding allowed. The crate pads
// every count to five bytes, so the bytes are read here, not by a call each.
bool varint(Reader& r, uint32_t& out) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    if (r.pos >= r.size) return malformed(r, "truncated");
    const uint8_t b = r.data[r.pos++];
    if (shift == 28 && (b & 0xF0) != 0) return malformed(r, "varint overflow");
    value |= uint64_t{b & 0x7Fu} << shift;
    if ((b & 0x80) == 0) break;
  }
  out = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

bool decode(const uint8_t* data, size_t size, Arena& arena, Request& out, Failure& fail) {
  Reader r{data, data != nullptr ? size : 0, 0, arena, fail};
  if (r.size < kHeaderSize || std::memcmp(r.data, kMagic, sizeof kMagic) != 0) {
    return malformed(r, "no wire header");
  }
  if (r.data[3] != kVersion) return malformed(r, "wire version ", r.data[3], ", expected 2");
  r.pos = kHeaderSize;
  if (r.size == kHeaderSize) return malformed(r, "truncated");
  out.flags = r.data[r.pos++];
  if ((out.flags & ~kKnownFlags) != 0) return malformed(r, "unknown flags ", out.flags);
  uint32_t top;
  if (!varint(r, top)) return false;
  uint64_t owed = top;  // trees announced by counts and not yet read
  if (owed > (r.size - r.pos) / kMinTreeBytes) {
    return malformed(r, "tree count ", top, " exceeds what the buffer can hold");
  }
  // Every tree read took kMinTreeBytes at least, so the bytes bound the
  // trees: room for that many is one array that never grows, and the room
  // the trees did not take, only reserved and never written, goes back to
  // the arena once they are read. Growing it instead copied the array, more
  // than once in a large input, into fresh blocks that doubled each time.
  const uint64_t most = (r.size - r.pos) / kMinTreeBytes + 1;
  const uint32_t cap = most < kMaxInputTrees ? static_cast<uint32_t>(most) : kMaxInputTrees;
  Token* t = arena.alloc<Token>(cap);
  if (t == nullptr) return fail_internal(fail, str("out of memory"));
  uint32_t n = 0;
  // The group being filled, or kNone at the top level. While a group is
  // open, its `end` holds the trees still to read around it and its text's
  // size the group around it: no stack of its own, however deep.
  uint32_t open = kNone;
  uint32_t left = top;  // trees still to read in the group being filled
  for (;;) {
    if (left == 0) {
      if (open == kNone) break;
      uint32_t group = open;
      open = t[group].text.size;
      left = t[group].end;
      t[group].end = n;
      t[group].text = Str{"", 0};
      continue;
    }
    --left;
    --owed;
    // n stays below the bytes' bound (cap's reckoning): only the spans' stops it.
    if (n >= cap) return malformed(r, "too many trees");
    Token& token = t[n];
    token.end = n + 1;
    token.bits = 0;
    token.word = Word::Name;
    if (r.pos >= r.size) return malformed(r, "truncated");
    const uint8_t tag = r.data[r.pos++];
    switch (tag) {
      case kIdent:
      case kRawIdent:
      case kLiteral: {
        token.kind = tag == kLiteral ? TokenKind::Literal : TokenKind::Ident;
        token.bits = tag == kRawIdent;
        // The text, one byte or more of UTF-8, as a view of the buffer. A
        // short ASCII text, the common case, takes no call.
        uint32_t len;
        if (r.pos < r.size && r.data[r.pos] < 0x80) {
          len = r.data[r.pos++];
        } else if (!varint(r, len)) {
          return false;
        }
        if (len > r.size - r.pos)
          return malformed(r, "text of ", len, " bytes overruns the buffer");
        const uint8_t* p = r.data + r.pos;
        token.text = Str{reinterpret_cast<const char*>(p), len};
        // ASCII eight bytes at a time; only a text with a high bit set is
        // read character by character.
        uint64_t high = 0;
        uint32_t i = 0;
        for (; i + 8 <= len; i += 8) {
          uint64_t word;
          std::memcpy(&word, p + i, 8);
          high |= word;
        }
        for (; i < len; ++i) high |= p[i];
        if ((high & 0x8080808080808080u) != 0 && !is_utf8(token.text)) {
          return malformed(r, "text is not UTF-8");
        }
        r.pos += len;
        if (len == 0) return malformed(r, "empty token text");
        if (tag == kIdent) token.word = word_of(token.text);
        break;
      }
      case kPunctAlone:
      case kPunctJoint: {
        token.kind = TokenKind::Punct;
        token.bits = tag == kPunctJoint;
        if (r.pos >= r.size) return malformed(r, "truncated");
        const uint8_t c = r.data[r.pos++];
        if (!is_punct_char(c)) return malformed(r, "bad punctuation character ", c);
        token.text = Str{reinterpret_cast<const char*>(r.data + r.pos - 1), 1};
        break;
      }
      case kGroup: {
        token.kind = TokenKind::Group;
        if (r.pos >= r.size) return malformed(r, "truncated");
        const uint8_t d = r.data[r.pos++];
        if (d > static_cast<uint8_t>(Delimiter::None)) return malformed(r, "bad delimiter ", d);
        token.bits = d;
        uint32_t children;
        if (r.pos < r.size && r.data[r.pos] < 0x80) {
          children = r.data[r.pos++];
        } else if (!varint(r, children)) {
          return false;
        }
        owed += children;
        if (owed > (r.size - r.pos) / kMinTreeBytes) {
          return malformed(r, "tree count ", children, " exceeds what the buffer can hold");
        }
        token.text = Str{"", 0};
        if (children != 0) {
          token.end = left;
          token.text.size = open;
          open = n;
          left = children;
        }
        break;
      }
      default:
        --r.pos;
        return malformed(r, "bad tag ", tag);
    }
    ++n;
  }
  if (r.pos != r.size) return malformed(r, "", r.size - r.pos, " bytes after the stream");
  arena.shrink(t, sizeof(Token) * cap, sizeof(Token) * n);
  out.tokens = Tokens{t, n};
  return true;
}

}  // namespace zintel
