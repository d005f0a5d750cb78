#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/wire_peer.h"
#include "host_bridge.h"

namespace zintel::wire {
namespace {

using Bytes = std::vector<uint8_t>;

// The crate's side (host/wire_peer.h) over the engine's trees, its errors as
// the engine's WireError.
Bytes encode_input(const TokenStream& stream, uint8_t flags = 0) {
  return host::wire::encode_input(to_host(stream), flags);
}

TokenStream decode_output(const uint8_t* data, size_t size,
                          const std::vector<const TokenTree*>& input) {
  host::TokenStream trees;
  trees.reserve(input.size());
  for (const TokenTree* tree : input) trees.push_back(std::move(to_host({*tree}).front()));
  std::vector<const host::TokenTree*> table;
  for (const host::TokenTree& tree : trees) table.push_back(&tree);
  try {
    return from_host(host::wire::decode_output(data, size, table));
  } catch (const host::wire::WireError& error) {
    throw WireError(error.what());
  }
}

TokenTree id(std::string text, bool raw = false) {
  return Ident(std::move(text), Span::call_site(), raw);
}
TokenTree op(char c, Spacing spacing = Spacing::Alone) {
  return Punct(c, spacing, Span::call_site());
}
TokenTree lit(std::string text) { return Literal(std::move(text), Span::call_site()); }
TokenTree group(Delimiter d, TokenStream inner) {
  return Group(d, std::move(inner), Span::call_site());
}

std::string span_text(Span span) {
  if (span.is_call_site()) return "call";
  if (span.is_mixed_site()) return "mixed";
  if (span.is_located()) return "mixed@in" + std::to_string(span.location().input_index());
  return "in" + std::to_string(span.input_index());
}

// Everything a tree holds, spans and origins included, one tree per line.
void dump(const TokenStream& stream, bool with_spans, int depth, std::string& out) {
  for (const TokenTree& tree : stream) {
    out.append(2 * depth, ' ');
    if (const Ident* i = tree.ident()) {
      out += (i->raw ? "raw " : "ident ") + i->text;
    } else if (const Punct* p = tree.punct()) {
      out += std::string("punct ") + p->ch + (p->spacing == Spacing::Joint ? " joint" : " alone");
    } else if (const Literal* l = tree.literal()) {
      out += "literal " + l->text;
    } else if (const Group* g = tree.group()) {
      out += "group " + std::to_string(static_cast<int>(g->delimiter));
    }
    if (with_spans) {
      out += " @" + span_text(tree.span());
      if (tree.origin() != kNoOrigin) out += " #" + std::to_string(tree.origin());
    }
    out += '\n';
    if (const Group* g = tree.group()) dump(g->stream, with_spans, depth + 1, out);
  }
}

std::string dump(const TokenStream& stream, bool with_spans = true) {
  std::string out;
  dump(stream, with_spans, 0, out);
  return out;
}

Bytes header() { return {'Z', 'T', 'L', kVersion}; }
// The input's header and its flags byte, no flag set.
Bytes input_header() { return {'Z', 'T', 'L', kVersion, 0}; }

// A table of `n` input trees, for tests that need only its size.
struct Table {
  explicit Table(size_t n) : trees(n, id("x")) {
    for (const TokenTree& tree : trees) pointers.push_back(&tree);
  }
  TokenStream trees;
  std::vector<const TokenTree*> pointers;
};
const std::vector<const TokenTree*>& table_of(size_t n) {
  static std::vector<Table> tables;  // test-only cache: one table per size
  for (const Table& t : tables) {
    if (t.pointers.size() == n) return t.pointers;
  }
  tables.reserve(16);
  return tables.emplace_back(n).pointers;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// `#[doc = " hi"] pub struct r#S<'a> { x: &'a u8, } ⟦u8⟧ () "é😀"`, with
// every kind of tree, every delimiter and an empty group.
TokenStream sample_input() {
  return {
      op('#'),
      group(Delimiter::Bracket, {id("doc"), op('='), lit("\" hi\"")}),
      id("pub"),
      id("struct"),
      id("S", true),
      op('<'),
      op('\'', Spacing::Joint),
      id("a"),
      op('>'),
      group(Delimiter::Brace,
            {id("x"), op(':'), op('&'), op('\'', Spacing::Joint), id("a"), id("u8"), op(',')}),
      group(Delimiter::None, {id("u8")}),
      group(Delimiter::Parenthesis, {}),
      lit("\"\xC3\xA9\xF0\x9F\x98\x80\""),
  };
}

TEST(WireTest, InputBytesAreCompact) {
  TokenStream stream = {id("a"), group(Delimiter::Parenthesis, {op('+', Spacing::Joint)})};
  Bytes expected = concat(input_header(), {2, kIdent, 1, 'a', kGroup, 0, 1, kPunctJoint, '+'});
  EXPECT_EQ(encode_input(stream), expected);
}

TEST(WireTest, InputRoundTripNumbersTreesInPreOrder) {
  TokenStream original = sample_input();
  Bytes bytes = encode_input(original);
  TokenStream decoded = decode_input(bytes.data(), bytes.size());

  EXPECT_EQ(dump(decoded, false), dump(original, false));
  std::vector<const TokenTree*> table = preorder(decoded);
  ASSERT_EQ(table.size(), 24u);
  for (uint32_t i = 0; i < table.size(); ++i) {
    EXPECT_EQ(table[i]->span(), Span::input(i)) << "tree " << i;
    EXPECT_EQ(table[i]->origin(), i) << "tree " << i;
  }
  // Spot checks that the numbering is pre-order: a group precedes its children.
  EXPECT_TRUE(table[1]->is_group(Delimiter::Bracket));
  EXPECT_TRUE(table[2]->is_ident("doc"));
  EXPECT_TRUE(table[12]->is_group(Delimiter::Brace));
  EXPECT_TRUE(table[13]->is_ident("x"));
  EXPECT_TRUE(table[22]->is_group(Delimiter::Parenthesis));
  EXPECT_EQ(table[23]->literal()->text, "\"\xC3\xA9\xF0\x9F\x98\x80\"");
  EXPECT_TRUE(table[7]->ident()->raw);
  EXPECT_EQ(table[7]->ident()->text, "S");

  // The table the decoder lists as it reads is the same, tree for tree.
  std::vector<const TokenTree*> listed;
  TokenStream again = decode_input(bytes.data(), bytes.size(), &listed);
  EXPECT_EQ(listed, preorder(again));
}

// The crate writes every count as five bytes, filled in after the stream.
TEST(WireTest, PaddedCountsReadAsTheirValue) {
  TokenStream stream = {id("a"), group(Delimiter::Parenthesis, {op('+', Spacing::Joint)}),
                        group(Delimiter::Brace, {})};
  Bytes padded =
      concat(input_header(),
             {0x83, 0x80, 0x80, 0x80,        0,   kIdent, 1, 'a',  kGroup, 0,    0x81, 0x80,
              0x80, 0x80, 0,    kPunctJoint, '+', kGroup, 1, 0x80, 0x80,   0x80, 0x80, 0});
  Bytes compact = encode_input(stream);
  EXPECT_EQ(dump(decode_input(padded.data(), padded.size())),
            dump(decode_input(compact.data(), compact.size())));
  // Padding does not lift the 32-bit bound.
  Bytes too_wide = concat(input_header(), {0x80, 0x80, 0x80, 0x80, 0x10});
  EXPECT_THROW(decode_input(too_wide.data(), too_wide.size()), WireError);
}

TEST(WireTest, EmptyStreamsRoundTrip) {
  Bytes in = encode_input({});
  EXPECT_EQ(in, concat(input_header(), {0}));
  EXPECT_TRUE(decode_input(in.data(), in.size()).empty());
  Bytes out = encode_output({}, table_of(0));
  EXPECT_EQ(out, concat(header(), {0}));
  EXPECT_TRUE(decode_output(out.data(), out.size(), {}).empty());
}

TEST(WireTest, OutputSendsReferencesAndNewTrees) {
  Bytes in = encode_input(sample_input());
  TokenStream input = decode_input(in.data(), in.size());
  std::vector<const TokenTree*> table = preorder(input);

  TokenStream inner = {*table[2], Punct(',', Spacing::Alone, Span::call_site())};
  TokenStream output = {
      *table[5],                                    // `pub`, copied
      *table[12],                                   // the brace group, children and all
      Ident("impl", Span::call_site()),             // new
      Ident("type", Span::mixed_site(), true),      // new raw identifier
      Punct(':', Spacing::Joint, Span::input(13)),  // new, at an input span
      Literal("\"x\"", Span::input(4)),             // new, at the span of a literal
      Group(Delimiter::Parenthesis, inner, Span::input(22)),
      Group(Delimiter::Brace, {}, Span::call_site()),
  };
  Bytes bytes = encode_output(output, table);
  TokenStream decoded = decode_output(bytes.data(), bytes.size(), table);
  EXPECT_EQ(dump(decoded), dump(output));
  // The copied group went out as one reference, not as its seven children.
  Bytes group_only = encode_output({*table[12]}, table);
  EXPECT_EQ(group_only, concat(header(), {1, kReference, 12}));
}

// A copy that engine code changed in place keeps its origin, but the
// compiler must get the change, as the host prints it: such a copy, and a
// group around one, go out whole; what is unchanged within still goes out
// as references.
TEST(WireTest, ChangedCopiesGoOutAsWhatTheyAreNow) {
  Bytes in = encode_input(sample_input());
  TokenStream input = decode_input(in.data(), in.size());
  std::vector<const TokenTree*> table = preorder(input);

  TokenTree renamed = *table[5];  // `pub`
  renamed.ident()->text = "crate";
  TokenTree moved = *table[8];  // `<`
  moved.punct()->span = Span::call_site();
  TokenTree group = *table[12];  // `{ x : & 'a u8 , }`
  group.group()->stream[0] = Ident("y", Span::input(13));
  TokenTree shorter = *table[1];  // `[doc = " hi"]`
  shorter.group()->stream.pop_back();
  TokenStream output = {renamed, moved, group, shorter, *table[22]};

  Bytes bytes = encode_output(output, table);
  TokenStream decoded = decode_output(bytes.data(), bytes.size(), table);
  EXPECT_EQ(dump(decoded, false), dump(output, false));
  ASSERT_EQ(decoded.size(), 5u);
  EXPECT_EQ(decoded[0].ident()->text, "crate");
  EXPECT_EQ(decoded[1].span(), Span::call_site());
  EXPECT_EQ(decoded[2].group()->stream[0].ident()->text, "y");
  EXPECT_EQ(decoded[3].group()->stream.size(), 2u);

  // The changed group goes out whole, its unchanged children (input trees
  // 14 to 19) as references; the untouched copy as a reference again.
  EXPECT_EQ(encode_output({group}, table),
            concat(header(), {1,   kGroup,     1,  14,         7,  kIdent,     15, 1,
                              'y', kReference, 14, kReference, 15, kReference, 16, kReference,
                              17,  kReference, 18, kReference, 19}));
  EXPECT_EQ(encode_output({*table[12]}, table), concat(header(), {1, kReference, 12}));
}

// A copy's later child is found changed even behind an earlier child that
// is a group with trees of its own, and it goes out as what it is now.
TEST(WireTest, ChangesBehindANestedGroupAreFound) {
  Bytes in = encode_input(
      {group(Delimiter::Parenthesis, {group(Delimiter::Bracket, {id("a")}), id("b")})});
  TokenStream input = decode_input(in.data(), in.size());
  std::vector<const TokenTree*> table = preorder(input);
  TokenTree copy = *table[0];  // `( [a] b )`
  copy.group()->stream[1].ident()->text = "c";

  Bytes bytes = encode_output({copy}, table);
  EXPECT_EQ(dump(decode_output(bytes.data(), bytes.size(), table), false), dump({copy}, false));
  EXPECT_EQ(bytes, concat(header(), {1, kGroup, 0, 2, 2, kReference, 1, kIdent, 5, 1, 'c'}));
}

TEST(WireTest, OutputBytesOfNewTrees) {
  TokenStream output = {
      Ident("a", Span::input(300)),
      Group(Delimiter::Bracket, {Literal("1", Span::mixed_site())}, Span::call_site()),
  };
  Bytes expected = concat(header(), {2, kIdent, 0xAE, 0x02, 1, 'a',  // span 302 as a varint
                                     kGroup, 2, 0, 1, kLiteral, 1, 1, '1'});
  EXPECT_EQ(encode_output(output, table_of(301)), expected);
}

// The mixed site located at input tree i is 2 + n + i, past the n input
// spans; it comes back as what it was, and one past the table is refused.
TEST(WireTest, LocatedSpansGoOutPastTheInputSpans) {
  TokenStream output = {
      Punct(':', Spacing::Joint, Span::mixed_site_at(Span::input(4))),
      Ident("core", Span::mixed_site_at(Span::input(0))),
      Ident("x", Span::input(300)),
  };
  Bytes bytes = encode_output(output, table_of(301));
  EXPECT_EQ(bytes, concat(header(), {3, kPunctJoint, 0xB3, 0x02, ':',  // 2 + 301 + 4 = 307
                                     kIdent, 0xAF, 0x02, 4, 'c', 'o', 'r', 'e',  // 303
                                     kIdent, 0xAE, 0x02, 1, 'x'}));              // 302
  EXPECT_EQ(dump(decode_output(bytes.data(), bytes.size(), table_of(301))),
            "punct : joint @mixed@in4\nident core @mixed@in0\nident x @in300\n");
  // Located at the call site or the mixed site, it is the mixed site.
  EXPECT_EQ(Span::mixed_site_at(Span::call_site()), Span::mixed_site());
  EXPECT_EQ(Span::mixed_site_at(Span::mixed_site_at(Span::input(4))),
            Span::mixed_site_at(Span::input(4)));

  EXPECT_THROW(encode_output({Ident("a", Span::mixed_site_at(Span::input(3)))}, table_of(3)),
               WireError);
  EXPECT_NO_THROW(encode_output({Ident("a", Span::mixed_site_at(Span::input(2)))}, table_of(3)));
  Bytes last = concat(header(), {1, kIdent, 7, 1, 'a'});  // 2 + 3 + 2
  EXPECT_EQ(dump(decode_output(last.data(), last.size(), table_of(3))), "ident a @mixed@in2\n");
  Bytes beyond = concat(header(), {1, kIdent, 8, 1, 'a'});
  EXPECT_THROW(decode_output(beyond.data(), beyond.size(), table_of(3)), WireError);
}

// A string literal with nothing to escape goes out as its contents, which
// the crate builds with `Literal::string`; any other literal goes out as its
// source text, for the compiler to lex.
TEST(WireTest, PlainStringsGoOutAsTheirContents) {
  Bytes plain = encode_output({Literal("\"{0} isn't ~ok\"", Span::input(1))}, table_of(2));
  EXPECT_EQ(plain, concat(header(), {1, kString, 3, 13, '{', '0', '}', ' ', 'i', 's', 'n', '\'',
                                     't', ' ', '~', 'o', 'k'}));
  EXPECT_EQ(encode_output({Literal("\"\"", Span::call_site())}, table_of(0)),
            concat(header(), {1, kString, 0, 0}));
  const char* source_forms[] = {
      "\"a\\\"b\"",  // escapes
      "\"a\\\\b\"",   "\"\t\"", "\"\x7f\"",
      "\"\xC3\xA9\"",  // not ASCII
      "\"a\"x",        // a suffix
      "r\"a\"",       "b\"a\"", "'a'",      "1", "\"",
  };
  for (const char* text : source_forms) {
    Bytes bytes = encode_output({Literal(text, Span::call_site())}, table_of(0));
    ASSERT_GT(bytes.size(), 5u);
    EXPECT_EQ(bytes[5], kLiteral) << text;
    TokenStream decoded = decode_output(bytes.data(), bytes.size(), {});
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].literal()->text, text);
  }
  TokenStream decoded = decode_output(plain.data(), plain.size(), table_of(2));
  EXPECT_EQ(dump(decoded), "literal \"{0} isn't ~ok\" @in1\n");
}

// The crate takes the engine's texts and punctuation as they come, so the
// engine refuses to send any the compiler would not accept.
TEST(WireTest, OutputRefusesWhatTheCrateCannotTakeAsItIs) {
  EXPECT_THROW(encode_output({Ident("a\xFF", Span::call_site())}, table_of(0)), WireError);
  EXPECT_THROW(encode_output({Literal("\"\xED\xA0\x80\"", Span::call_site())}, table_of(0)),
               WireError);
  EXPECT_THROW(encode_output({Punct('a', Spacing::Alone, Span::call_site())}, table_of(0)),
               WireError);
  EXPECT_THROW(encode_output({Punct('\0', Spacing::Joint, Span::call_site())}, table_of(0)),
               WireError);
  EXPECT_NO_THROW(encode_output({Ident("\xC3\xA9", Span::call_site())}, table_of(0)));
}

TEST(WireTest, OutputRejectsTreesBeyondTheInput) {
  Ident copied("a", Span::input(2));
  copied.origin = 2;
  EXPECT_THROW(encode_output({copied}, table_of(2)), WireError);
  EXPECT_NO_THROW(encode_output({copied}, table_of(3)));
  TokenStream nested = {Group(Delimiter::Brace, {Ident("a", Span::input(5))}, Span::call_site())};
  EXPECT_THROW(encode_output(nested, table_of(5)), WireError);
  EXPECT_NO_THROW(encode_output(nested, table_of(6)));
}

TEST(WireTest, EveryTruncationIsRejected) {
  Bytes in = encode_input(sample_input());
  TokenStream input = decode_input(in.data(), in.size());
  std::vector<const TokenTree*> table = preorder(input);
  TokenStream output = {*table[1], Ident("x", Span::input(3)),
                        Group(Delimiter::Brace, {Literal("1", Span::call_site())}, Span::input(9))};
  Bytes out = encode_output(output, table);

  for (size_t len = 0; len < in.size(); ++len) {
    EXPECT_THROW(decode_input(in.data(), len), WireError) << "input cut to " << len << " bytes";
  }
  for (size_t len = 0; len < out.size(); ++len) {
    EXPECT_THROW(decode_output(out.data(), len, table), WireError)
        << "output cut to " << len << " bytes";
  }
}

struct MalformedCase {
  const char* name;
  Bytes bytes;
  const char* message;  // a part of the error's text
};

void expect_rejected(const MalformedCase& c, bool output, const std::vector<const TokenTree*>& t) {
  try {
    if (output) {
      decode_output(c.bytes.data(), c.bytes.size(), t);
    } else {
      decode_input(c.bytes.data(), c.bytes.size());
    }
    ADD_FAILURE() << c.name << ": accepted";
  } catch (const WireError& e) {
    EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
        << c.name << ": message was " << e.what();
  }
}

TEST(WireTest, MalformedInputIsRejected) {
  const std::vector<MalformedCase> cases = {
      {"no header", {}, "no wire header"},
      {"bad magic", {'Z', 'T', 'X', 1, 0}, "no wire header"},
      {"older version", {'Z', 'T', 'L', 1, 0}, "wire version 1, expected 2"},
      {"future version", {'Z', 'T', 'L', 3, 0, 0}, "wire version 3, expected 2"},
      {"no flags", header(), "truncated"},
      {"unknown flag", {'Z', 'T', 'L', kVersion, 2, 0}, "unknown flags 2"},
      {"bad tag", concat(input_header(), {1, 9, 1, 'a'}), "bad tag 9"},
      {"reference in input", concat(input_header(), {1, kReference, 0}), "bad tag 0"},
      {"count beyond the buffer", concat(input_header(), {3, kIdent, 1, 'a'}), "exceeds"},
      {"huge count", concat(input_header(), {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, kIdent, 1, 'a'}),
       "exceeds"},
      {"huge group count", concat(input_header(), {1, kGroup, 0, 0xFF, 0xFF, 0x03, kIdent, 1, 'a'}),
       "exceeds"},
      {"varint overflow", concat(input_header(), {0xFF, 0xFF, 0xFF, 0xFF, 0x10}),
       "varint overflow"},
      {"text overruns", concat(input_header(), {1, kLiteral, 9, '"', '"'}), "overruns"},
      {"empty identifier", concat(input_header(), {1, kIdent, 0, kIdent, 0}), "empty token text"},
      {"bad utf-8", concat(input_header(), {1, kIdent, 2, 0xC3, 0x28}), "not UTF-8"},
      {"surrogate", concat(input_header(), {1, kIdent, 3, 0xED, 0xA0, 0x80}), "not UTF-8"},
      {"bad punct", concat(input_header(), {1, kPunctAlone, 'a'}), "bad punctuation"},
      {"nul punct", concat(input_header(), {1, kPunctJoint, 0}), "bad punctuation"},
      {"bad delimiter", concat(input_header(), {1, kGroup, 4, 0}), "bad delimiter 4"},
      {"trailing bytes", concat(input_header(), {1, kIdent, 1, 'a', 0}), "1 bytes after"},
  };
  for (const MalformedCase& c : cases) expect_rejected(c, false, {});
}

TEST(WireTest, MalformedOutputIsRejected) {
  Bytes in = encode_input({id("a"), group(Delimiter::Brace, {id("b")})});
  TokenStream input = decode_input(in.data(), in.size());
  std::vector<const TokenTree*> table = preorder(input);  // three trees
  const std::vector<MalformedCase> cases = {
      {"bad tag", concat(header(), {1, 7, 0}), "bad tag 7"},
      {"reference out of range", concat(header(), {1, kReference, 3}), "reference out of range"},
      {"span out of range", concat(header(), {1, kIdent, 8, 1, 'x'}), "span out of range"},
      {"group span out of range", concat(header(), {1, kGroup, 1, 9, 0}), "span out of range"},
      {"count overflow", concat(header(), {1, kGroup, 1, 0, 0xC8, 0x01, kReference, 0}), "exceeds"},
      {"bad punct", concat(header(), {1, kPunctAlone, 0, '`'}), "bad punctuation"},
      {"bad utf-8", concat(header(), {1, kLiteral, 0, 1, 0xFF}), "not UTF-8"},
      {"quote in a string", concat(header(), {1, kString, 0, 3, 'a', '"', 'b'}), "escapes"},
      {"backslash in a string", concat(header(), {1, kString, 0, 2, '\\', 'n'}), "escapes"},
      {"string overruns", concat(header(), {1, kString, 0, 4, 'a'}), "overruns"},
  };
  for (const MalformedCase& c : cases) expect_rejected(c, true, table);
  // In range, the same shapes are accepted.
  Bytes ok = concat(header(), {2, kReference, 2, kIdent, 4, 1, 'x'});
  EXPECT_EQ(dump(decode_output(ok.data(), ok.size(), table)), "ident b @in2 #2\nident x @in2\n");
}

// The C functions, the way the crate calls them.
struct Reply {
  uint32_t status;
  std::string bytes;
};

Reply expand(const Bytes& input) {
  uint8_t* out = nullptr;
  size_t len = 0;
  uint32_t status = zintel_v1_expand(input.data(), input.size(), &out, &len);
  Reply reply{status, out ? std::string(reinterpret_cast<char*>(out), len) : std::string()};
  zintel_v1_free(out, len);
  return reply;
}

TEST(WireAbiTest, MalformedInputIsAnInternalError) {
  Reply reply = expand({'Z', 'T', 'L', kVersion, 0, 1, kGroup, 0});
  EXPECT_EQ(reply.status, kInternalError);
  EXPECT_EQ(reply.bytes, "malformed input: truncated (at byte 8)");

  uint8_t* out = nullptr;
  EXPECT_EQ(zintel_v1_expand(nullptr, 0, &out, nullptr), kInternalError);
  size_t len = 7;
  EXPECT_EQ(zintel_v1_expand(nullptr, 0, &out, &len), kInternalError);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), len).rfind("malformed input: ", 0), 0u);
  zintel_v1_free(out, len);
}

TEST(WireAbiTest, ExpansionComesBackAsTokens) {
  // union U { a: u32 }
  TokenStream item = {id("union"), id("U"), group(Delimiter::Brace, {id("a"), op(':'), id("u32")})};
  Bytes in = encode_input(item);
  Reply reply = expand(in);
  ASSERT_EQ(reply.status, kOk) << reply.bytes;
  TokenStream input = decode_input(in.data(), in.size());
  auto* data = reinterpret_cast<const uint8_t*>(reply.bytes.data());
  TokenStream out = decode_output(data, reply.bytes.size(), preorder(input));
  ASSERT_EQ(out.size(), 8u) << dump(out);
  EXPECT_TRUE(out[5].is_ident("compile_error"));
  EXPECT_EQ(out[5].span(), Span::mixed_site_at(Span::input(0)));
  ASSERT_TRUE(out[7].is_group(Delimiter::Brace));
  EXPECT_EQ(out[7].span(), Span::mixed_site_at(Span::input(2)));
  EXPECT_EQ(out[7].group()->stream[0].span(), Span::input(2));
  ASSERT_EQ(out[7].group()->stream.size(), 1u);
  EXPECT_EQ(out[7].group()->stream[0].literal()->text, "\"Unions are not supported\"");
}

TEST(WireAbiTest, PanicComesBackAsItsMessage) {
  // #[zintel(42)] struct S;
  TokenStream item = {
      op('#'),
      group(Delimiter::Bracket, {id("zintel"), group(Delimiter::Parenthesis, {lit("42")})}),
      id("struct"), id("S"), op(';')};
  Reply reply = expand(encode_input(item));
  EXPECT_EQ(reply.status, kPanic);
  EXPECT_EQ(reply.bytes,
            "#[zintel(\"foo\")] must contain string arguments: Error(\"expected string literal\")");
}

// A crate built with `panic = "abort"` asks for its aborts as compile
// errors: the same message, at the call site.
TEST(WireAbiTest, WithTheFlagAPanicComesBackAsACompileError) {
  // #[zintel(42)] struct S;
  TokenStream item = {
      op('#'),
      group(Delimiter::Bracket, {id("zintel"), group(Delimiter::Parenthesis, {lit("42")})}),
      id("struct"), id("S"), op(';')};
  Bytes in = encode_input(item, kAbortsAsErrors);
  Reply reply = expand(in);
  ASSERT_EQ(reply.status, kOk) << reply.bytes;
  TokenStream input = decode_input(in.data(), in.size());
  auto* data = reinterpret_cast<const uint8_t*>(reply.bytes.data());
  TokenStream out = decode_output(data, reply.bytes.size(), preorder(input));
  EXPECT_EQ(dump(out),
            "punct : joint @mixed\npunct : alone @mixed\nident core @mixed\n"
            "punct : joint @mixed\npunct : alone @mixed\nident compile_error @mixed\n"
            "punct ! alone @mixed\ngroup 1 @mixed\n"
            "  literal \"#[zintel(\\\"foo\\\")] must contain string arguments: "
            "Error(\\\"expected string literal\\\")\" @call\n");
}

}  // namespace
}  // namespace zintel::wire
