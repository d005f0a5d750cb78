// The wire input read into the flat token array: the layout the parser and
// the derive rely on, and every malformed input refused with what is wrong
// and where, however deep or large.
#include "boundary/decode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zintel {
namespace {

using Bytes = std::vector<uint8_t>;

// Counting from 1 makes kGroup 6. Tag 0 stays out of the list because the decoder refuses it in
// input, as the "reference in input" case checks.
enum : uint8_t { kIdent = 1, kRawIdent, kPunctAlone, kPunctJoint, kLiteral, kGroup };

// The header and an empty flags byte, then `body`.
Bytes input(const Bytes& body, uint8_t flags = 0) {
  // These five bytes come before every body, so body[i] sits at byte 5 + i of the input. The
  // offsets in the expected messages count from the header's first byte.
  Bytes out = {'Z', 'T', 'L', 2, flags};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Keeps the input and the arena alive as long as the request, since token texts point into the
// input bytes.
struct Decoded {
  explicit Decoded(const Bytes& bytes) : bytes(bytes) {
    // `this->bytes` is the member, not the parameter that hides it. Callers pass temporaries, so
    // decoding the parameter would leave the token texts dangling once the constructor's caller
    // moves on.
    ok = decode(this->bytes.data(), this->bytes.size(), arena, request, fail);
  }
  Bytes bytes;
  Arena arena;
  Request request{};
  Failure fail{};
  bool ok;
  std::string error() const { return ok ? "" : std::string(fail.text.data, fail.text.size); }
};

// One line per token: kind, bits, end, text.
std::string layout(Tokens t) {
  // Indexed by the numeric value of the token's kind, so the order must match TokenKind. Both
  // punctuation tags become the one kind "punct" and differ only in `bits`.
  static constexpr const char* kKinds[] = {"ident", "punct", "literal", "group"};
  std::string out;
  for (uint32_t i = 0; i < t.size; ++i) {
    const Token& k = t.data[i];
    // `bits` depends on the kind: 1 for a raw identifier or joint punctuation, the delimiter's
    // number for a group.
    out += std::to_string(i) + " " + kKinds[static_cast<int>(k.kind)] + " " +
           std::to_string(k.bits) + " ->" + std::to_string(k.end);
    // Groups carry no text, so their lines end right after the end index.
    if (!k.text.empty()) out += " " + std::string(k.text.data, k.text.size);
    out += "\n";
  }
  return out;
}

// A token's `end` is the index just past its whole subtree, so a reader can skip a group by
// jumping there. Group 5 holds only group 6, which holds tokens 7 and 8, so both groups end at 9.
// The leading 8 counts top-level trees only; with the three nested ones there are 11 tokens.
TEST(Decode, LaysTheTreesOutInPreOrder) {
  // `r#S<'a> ⟦(x,)⟧ {} "é"`, the flags byte set
  Decoded d(
      input({8,        kRawIdent, 1,           'S',  kPunctAlone, '<', kPunctJoint, '\'',   kIdent,
             1,        'a',       kPunctAlone, '>',  kGroup,      3,   1,           kGroup, 0,
             2,        kIdent,    1,           'x',  kPunctAlone, ',', kGroup,      1,      0,
             kLiteral, 4,         '"',         0xC3, 0xA9,        '"'},
            1));
  ASSERT_TRUE(d.ok) << d.error();
  EXPECT_EQ(d.request.flags, 1);
  EXPECT_EQ(layout(d.request.tokens),
            "0 ident 1 ->1 S\n"
            "1 punct 0 ->2 <\n"
            "2 punct 1 ->3 '\n"
            "3 ident 0 ->4 a\n"
            "4 punct 0 ->5 >\n"
            "5 group 3 ->9\n"
            "6 group 0 ->9\n"
            "7 ident 0 ->8 x\n"
            "8 punct 0 ->9 ,\n"
            "9 group 1 ->10\n"
            "10 literal 0 ->11 \"\xC3\xA9\"\n");
  // The texts are the request's own bytes.
  const Token& s = d.request.tokens.data[0];
  // The header takes bytes 0 to 4, the count 5, the tag 6 and the length 7, so the S is byte 8.
  // Comparing addresses rather than characters shows that the text was not copied.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(s.text.data), d.bytes.data() + 8);
}

TEST(Decode, ReadsPaddedCountsAndEmptyStreams) {
  // The low seven bits of the five count bytes are 1, 0, 0, 0, 0, so the count is 1 although one
  // byte would have done.
  Decoded padded(input({0x81, 0x80, 0x80, 0x80, 0x00, kIdent, 1, 'a'}));
  ASSERT_TRUE(padded.ok) << padded.error();
  EXPECT_EQ(layout(padded.request.tokens), "0 ident 0 ->1 a\n");
  Decoded empty(input({0}));
  ASSERT_TRUE(empty.ok) << empty.error();
  EXPECT_EQ(empty.request.tokens.size, 0u);
}

// Every way the bytes can be wrong, with the message the old decoder gave.
TEST(Decode, RefusesMalformedInputWithWhatAndWhere) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  // Most offsets are where reading stood when the fault was noticed: a bad punctuation character
  // at byte 7 is reported at 8, but a bad tag at its own byte. In "count beyond the buffer" three
  // bytes follow the count, too few for three trees. In "huge count" the fifth byte 0x0F fills
  // bits 28 to 31, giving 4294967295; 0x10 would need bit 32, hence the overflow case.
  const Case cases[] = {
      {"no header", {}, "malformed input: no wire header (at byte 0)"},
      {"bad magic", {'Z', 'T', 'X', 2, 0}, "malformed input: no wire header (at byte 0)"},
      {"older version",
       {'Z', 'T', 'L', 1, 0},
       "malformed input: wire version 1, expected 2 (at byte 0)"},
      {"future version",
       {'Z', 'T', 'L', 3, 0, 0},
       "malformed input: wire version 3, expected 2 (at byte 0)"},
      {"no flags", {'Z', 'T', 'L', 2}, "malformed input: truncated (at byte 4)"},
      {"unknown flag", {'Z', 'T', 'L', 2, 4, 0}, "malformed input: unknown flags 4 (at byte 5)"},
      {"no count", input({}), "malformed input: truncated (at byte 5)"},
      {"bad tag", input({1, 9, 1, 'a'}), "malformed input: bad tag 9 (at byte 6)"},
      {"reference in input", input({1, 0, 0}), "malformed input: bad tag 0 (at byte 6)"},
      {"count beyond the buffer", input({3, kIdent, 1, 'a'}),
       "malformed input: tree count 3 exceeds what the buffer can hold (at byte 6)"},
      {"huge count", input({0xFF, 0xFF, 0xFF, 0xFF, 0x0F, kIdent, 1, 'a'}),
       "malformed input: tree count 4294967295 exceeds what the buffer can hold (at byte 10)"},
      {"huge group count", input({1, kGroup, 0, 0xFF, 0xFF, 0x03, kIdent, 1, 'a'}),
       "malformed input: tree count 65535 exceeds what the buffer can hold (at byte 11)"},
      {"varint overflow", input({0xFF, 0xFF, 0xFF, 0xFF, 0x10}),
       "malformed input: varint overflow (at byte 10)"},
      {"text overruns", input({1, kLiteral, 9, '"', '"'}),
       "malformed input: text of 9 bytes overruns the buffer (at byte 8)"},
      {"empty identifier", input({1, kIdent, 0, kIdent, 0}),
       "malformed input: empty token text (at byte 8)"},
      {"bad utf-8", input({1, kIdent, 2, 0xC3, 0x28}),
       "malformed input: text is not UTF-8 (at byte 8)"},
      {"surrogate", input({1, kIdent, 3, 0xED, 0xA0, 0x80}),
       "malformed input: text is not UTF-8 (at byte 8)"},
      {"bad punct", input({1, kPunctAlone, 'a'}),
       "malformed input: bad punctuation character 97 (at byte 8)"},
      {"nul punct", input({1, kPunctJoint, 0}),
       "malformed input: bad punctuation character 0 (at byte 8)"},
      {"bad delimiter", input({1, kGroup, 4, 0}), "malformed input: bad delimiter 4 (at byte 8)"},
      {"group cut short", input({1, kGroup, 0, 1}),
       "malformed input: tree count 1 exceeds what the buffer can hold (at byte 9)"},
      {"trailing bytes", input({1, kIdent, 1, 'a', 0}),
       "malformed input: 1 bytes after the stream (at byte 9)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded d(c.bytes);
    // A failure here leaves the whole test, so the cases after it do not run; the trace names the
    // one that stopped it.
    ASSERT_FALSE(d.ok);
    EXPECT_EQ(d.fail.kind, FailKind::Internal);
    EXPECT_EQ(d.error(), c.message);
  }
}

// The cuts run from no bytes to one short of the whole, so they fall inside the header, after a
// tag, inside a nested group and before the last group's count.
TEST(Decode, RefusesEveryTruncation) {
  Bytes whole =
      input({3, kIdent, 1, 'a', kGroup, 1, 2, kLiteral, 1, '1', kPunctJoint, ':', kGroup, 3, 0});
  // The full input must decode first, or the failures below would not come from the cutting.
  ASSERT_TRUE(Decoded(whole).ok);
  for (size_t len = 0; len < whole.size(); ++len) {
    Decoded d(Bytes(whole.begin(), whole.begin() + static_cast<long>(len)));
    EXPECT_FALSE(d.ok) << "cut to " << len << " bytes";
    EXPECT_EQ(d.fail.kind, FailKind::Internal);
  }
}

// Nesting is the groups' counts alone: a million groups, one inside the
// other, take no stack.
TEST(Decode, TakesAnyDepth) {
  const uint32_t n = 1000000;
  Bytes body = {1};
  // Each group has delimiter 0 and a count of one, its child being the next group or, for the
  // last, the identifier.
  for (uint32_t i = 0; i < n; ++i) body.insert(body.end(), {kGroup, 0, 1});
  body.insert(body.end(), {kIdent, 1, 'x'});
  Decoded d(input(body));
  ASSERT_TRUE(d.ok) << d.error();
  // Group i is token i and the identifier is token n. Nothing follows the identifier, so the
  // outermost and innermost groups both end at n + 1.
  ASSERT_EQ(d.request.tokens.size, n + 1);
  EXPECT_EQ(d.request.tokens.data[0].end, n + 1);
  EXPECT_EQ(d.request.tokens.data[n - 1].end, n + 1);
  EXPECT_EQ(d.request.tokens.data[n].kind, TokenKind::Ident);
}

// The token array's room is reckoned from the fewest bytes a tree takes,
// two: trees that all take two fill it, and a byte past them is refused.
TEST(Decode, TakesTreesAsDenseAsTheyCome) {
  const uint32_t n = 100000;
  // The groups of seven bits are 32, 13 and 6: 32 + 13 * 128 + 6 * 16384 = 100000. Changing n
  // means encoding these bytes anew.
  Bytes body = {0xA0, 0x8D, 0x06};  // n as a varint
  for (uint32_t i = 0; i < n; ++i) body.insert(body.end(), {kPunctAlone, ','});
  Decoded d(input(body));
  ASSERT_TRUE(d.ok) << d.error();
  ASSERT_EQ(d.request.tokens.size, n);
  EXPECT_EQ(d.request.tokens.data[n - 1].end, n);
  EXPECT_EQ(d.request.tokens.data[n - 1].text.data[0], ',');
  // The extra byte is a valid tag, but the count is already met, so it is refused as trailing. It
  // lies at 5 header bytes + 3 count bytes + 200000 tree bytes = 200008.
  body.push_back(kPunctAlone);
  EXPECT_EQ(Decoded(input(body)).error(),
            "malformed input: 1 bytes after the stream (at byte 200008)");
}

}  // namespace
}  // namespace zintel
